#!/bin/bash
# Starts ping_squatter (its path in $1) in the lab's client as a user of its
# own (uid and gid $2), with its folder in the lab's state folder, open to
# the test's user; the runner ends it with the lab. What follows goes on to
# ping_squatter ("replay").
set -euo pipefail
squatter=$1 id=$2
shift 2
folder=${NETLAB_DNS_LOG%/*}/squat
mkdir -m 1777 "$folder"
copy=${NETLAB_DNS_LOG%/*}/ping_squatter
install -m 755 "$squatter" "$copy"
ip netns exec "$NETLAB_NS_CLIENT" setpriv --reuid="$id" --regid="$id" --clear-groups -- \
  "$copy" "$folder" "$NETLAB_DEST_IP" "$@" </dev/null >/dev/null 2>&1 &
