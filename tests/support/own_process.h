// What this test process holds, read from /proc: to show that nothing an
// endpoint opened or started outlives it.
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace unpriv_test {

// Entries of a folder such as /proc/self/fd, without "." and "..".
inline size_t entryCount(const char* folder) {
  size_t n = 0;
  if (DIR* d = opendir(folder)) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

// The process ids of our children, zombies included; empty when none.
inline std::string childProcesses() {
  std::string all;
  DIR* d = opendir("/proc/self/task");
  if (!d) return all;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream in(std::string("/proc/self/task/") + e->d_name + "/children");
    std::string line;
    std::getline(in, line);
    all += line;
  }
  closedir(d);
  return all;
}

// The same, one number each: the helpers a test kills.
inline std::vector<pid_t> childPids() {
  std::istringstream in(childProcesses());
  std::vector<pid_t> out;
  for (pid_t pid; in >> pid;) out.push_back(pid);
  return out;
}

}  // namespace unpriv_test
