// Compiled against net/ as a user of it sees it: its own headers and the
// platform interfaces below it.
#include "net/host_resolution.h"
#include "platform/platform.h"
