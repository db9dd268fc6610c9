#include "platform/helper/user_limit.h"

#include <dirent.h>

#include <cctype>
#include <fstream>
#include <sstream>

#include "platform/wire/icmp_helper_protocol.h"

namespace platform::helper {
namespace {

struct Status {
  std::string name;
  char state = '?';
  long realUid = -1;
};

// The fields of /proc/<pid>/status that matter here; a process that has
// gone while we read leaves a record without its user.
Status readStatus(const std::string& path) {
  Status s;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string key;
    fields >> key;
    if (key == "Name:") {
      // The name may hold blanks: everything after the tab is it.
      const auto tab = line.find('\t');
      s.name = tab == std::string::npos ? std::string() : line.substr(tab + 1);
    } else if (key == "State:") {
      fields >> s.state;
    } else if (key == "Uid:") {
      fields >> s.realUid;
      break;  // the last field we need comes after the others
    }
  }
  return s;
}

bool isPid(const char* name) {
  if (*name == '\0') return false;
  for (const char* c = name; *c != '\0'; ++c)
    if (!std::isdigit(static_cast<unsigned char>(*c))) return false;
  return true;
}

}  // namespace

std::string installedProcessName() {
  // The kernel keeps the first TASK_COMM_LEN - 1 bytes of the file name.
  constexpr size_t kCommLength = 15;
  return std::string(kExecutableName).substr(0, kCommLength);
}

std::string ownProcessName(const std::string& procRoot) {
  return readStatus(procRoot + "/self/status").name;
}

std::optional<size_t> liveProcessesOf(const std::string& procRoot, uid_t uid,
                                      const std::string& name) {
  DIR* d = opendir(procRoot.c_str());
  if (d == nullptr) return std::nullopt;
  size_t count = 0;
  while (const dirent* e = readdir(d)) {
    if (!isPid(e->d_name)) continue;
    const Status s = readStatus(procRoot + "/" + e->d_name + "/status");
    if (s.state == 'Z' || s.state == 'X') continue;
    if (s.realUid == static_cast<long>(uid) && s.name == name) ++count;
  }
  closedir(d);
  return count;
}

}  // namespace platform::helper
