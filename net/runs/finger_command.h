// A finger command as the user types it: the server is named after the last
// "@", and what comes before it is the query the server answers, so that
// "user@a@b" asks b to forward "user@a", as RFC 1288 writes it.
#pragma once

#include <string>
#include <string_view>

namespace net {

struct FingerCommand {
  std::string host;   // without blanks and without the brackets of an address literal
  std::string query;  // empty: the server lists its users
};

// Splits a command already cleared of its outer blanks.
FingerCommand splitFingerCommand(std::string_view command);

// The line sent to the server: "/W " (verbose) or a blank, the query, CR+LF.
std::string fingerQueryLine(const std::string& query, bool verbose);

}  // namespace net
