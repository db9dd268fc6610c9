#!/bin/bash
# Installs what is needed, builds, and starts Netsonde.
set -euo pipefail
cd "$(dirname "$0")/.."
sudo=""; [[ $(id -u) -ne 0 ]] && sudo=sudo
$sudo scripts/install-deps.sh
scripts/build.sh
# Installs the ICMP helper with its capability, for Ping and Trace.
$sudo cmake --install build --strip
exec build/app/netsonde
