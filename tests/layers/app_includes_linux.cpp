// Compiled as part of the window's library: it reaches the OS only through
// the platform interfaces, so that the fake can stand in for the real layer.
#include "app/window/page_host.h"
#include "platform/linux/platform.h"
