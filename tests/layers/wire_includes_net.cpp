// Compiled as part of platform/wire: net/ lies above it and must stay unseen.
#include "net/runs/socket_set.h"
#include "platform/wire/icmp_parse.h"
