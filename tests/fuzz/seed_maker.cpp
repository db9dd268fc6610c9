// Writes the seeds of the fuzz targets whose input the program's encoders
// make, one folder per target under the folder given, each emptied first so
// that a seed dropped here does not linger there.
//
//   fuzz_seed_maker <folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <utility>

#include "seed_sets.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::pair<const char*, seeds::Seeds> targets[] = {
      {"icmp_datagram", seeds::ipv4Datagrams()},
      {"echo_match", seeds::echoMatchSeeds()},
      {"helper_request", seeds::helperRequestSeeds()},
      {"helper_datagram", seeds::helperDatagramSeeds()},
      {"helper_echo_book", seeds::helperEchoBookSeeds()},
      {"own_echo_book", seeds::ownEchoBookSeeds()},
      {"helper_serving", seeds::helperServingSeeds()},
  };
  for (const auto& [target, set] : targets) {
    const fs::path folder = fs::path(argv[1]) / target;
    std::error_code error;
    fs::remove_all(folder, error);
    fs::create_directories(folder, error);
    if (error) {
      std::fprintf(stderr, "%s: %s\n", folder.c_str(), error.message().c_str());
      return 1;
    }
    for (const seeds::Seed& seed : set) {
      std::ofstream out(folder / seed.name, std::ios::binary);
      out.write(reinterpret_cast<const char*>(seed.bytes.data()),
                static_cast<std::streamsize>(seed.bytes.size()));
      if (!out) {
        std::fprintf(stderr, "%s/%s: cannot be written\n", folder.c_str(), seed.name.c_str());
        return 1;
      }
    }
  }
  return 0;
}
