// Host names beyond ASCII: the resolver is asked for the IDNA 2008 form of
// a name (its "xn--" labels), and the texts show names in Unicode.
#pragma once

#include <optional>
#include <string>

namespace net {

// The name to ask the resolver for: an ASCII name as it is, any other
// (UTF-8) name in its IDNA 2008 form; nullopt when IDNA refuses the name.
std::optional<std::string> lookupName(const std::string& name);

// A name as the texts show it: "xn--" labels in Unicode (UTF-8), where the
// name is one of IDNA 2008 (its bidi rule included) and each of its labels
// shows as itself (see labelShowsAsItself). Any other name is shown as the
// resolver gave it, "xn--" labels and all.
std::string displayName(const std::string& name);

}  // namespace net
