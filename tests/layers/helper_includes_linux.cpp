// Compiled as part of the ICMP helper: the privileged program links only the
// codecs, never the layer that the window runs on.
#include "platform/linux/icmp/icmp_endpoint.h"
#include "platform/wire/icmp_helper_protocol.h"
