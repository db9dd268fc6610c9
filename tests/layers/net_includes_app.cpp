// Compiled as part of net/: the window lies above it and must stay unseen.
#include "app/window/main_window.h"
#include "net/host_resolution.h"
