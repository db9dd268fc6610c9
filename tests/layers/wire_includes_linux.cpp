// Compiled as part of the codecs: they make no OS call, so the Linux layer's
// system-call table is out of their reach.
#include "platform/linux/system_calls.h"
#include "platform/wire/icmp_parse.h"
