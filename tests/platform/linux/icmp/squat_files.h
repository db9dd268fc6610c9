// Where ping_squatter, run by squat.sh as the other user, leaves what it
// did, and how a test waits for it.
#pragma once

#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/netlab/lab.h"

namespace squat_files {

// Beside the lab's DNS log, in the lab's own folder.
inline std::string folder() {
  const std::string log = netlab::env("NETLAB_DNS_LOG");
  return log.substr(0, log.rfind('/')) + "/squat";
}

// The file's one line once it is there (within `seconds`), else "".
inline std::string await(const std::string& path, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    std::ifstream in(path);
    std::string line;
    if (std::getline(in, line)) return line;
    usleep(50000);
  }
  return "";
}

}  // namespace squat_files
