// Compiled as part of the window's library: the codecs belong to the layers
// below it, which the window reaches through their interfaces.
#include "app/window/page_host.h"
#include "platform/wire/host_record.h"
