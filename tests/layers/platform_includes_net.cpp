// Compiled as part of platform/linux: net/ lies above it and must stay unseen.
#include "net/main_state.h"
#include "platform/linux/platform.h"
