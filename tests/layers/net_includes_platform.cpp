// Compiled as part of net/: its own headers and the platform below it.
#include "net/host_resolution.h"
#include "platform/platform.h"
#include "platform/wire/host_record.h"
