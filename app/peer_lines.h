#pragma once

#include "net/peer_lines.h"

using net::contactLines;
