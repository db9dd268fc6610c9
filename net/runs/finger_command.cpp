#include "net/runs/finger_command.h"

#include "net/blanks.h"

namespace net {

FingerCommand splitFingerCommand(std::string_view command) {
  FingerCommand out;
  const auto at = command.rfind('@');
  std::string_view host = command;
  if (at != std::string_view::npos) {
    out.query = std::string(command.substr(0, at));
    host = command.substr(at + 1);
  }
  // A user may leave blanks after the "@"; the resolver takes the host
  // without them.
  out.host = trimBlanks(host);
  // "[fd13:4::2]" keeps the colons of an IPv6 address apart from the rest of
  // the command; the resolver takes the address itself.
  if (out.host.size() > 2 && out.host.front() == '[' && out.host.back() == ']')
    out.host = trimBlanks(std::string_view(out.host).substr(1, out.host.size() - 2));
  return out;
}

std::string fingerQueryLine(const std::string& query, bool verbose) {
  return (verbose ? "/W " : " ") + query + "\r\n";
}

}  // namespace net
