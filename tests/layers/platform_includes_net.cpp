// Compiled as part of platform/linux: net/ lies above it and must stay unseen.
#include "platform/linux/platform.h"
#include "net/main_state.h"
