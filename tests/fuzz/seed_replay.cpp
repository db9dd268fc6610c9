/*
 * Collects the regular files of a folder, sorts them by path and hands their bytes, one file at a
 * time, to the fuzz target linked in, returning -1 at the first folder or file that cannot be
 * opened.
 */
#include "seed_replay.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

long replaySeedFolders(char** folders, int count) {
  long replayed = 0;
  for (int i = 0; i < count; ++i) {
    std::error_code error;
    std::vector<fs::path> seeds;
    for (const auto& entry : fs::directory_iterator(folders[i], error))
      if (entry.is_regular_file()) seeds.push_back(entry.path());
    // A folder that does not open gives an empty loop, so the error is what tells it from an empty
    // folder.
    if (error) {
      std::fprintf(stderr, "%s: %s\n", folders[i], error.message().c_str());
      return -1;
    }
    // Directory order is unspecified; sorting makes runs repeatable.
    std::sort(seeds.begin(), seeds.end());
    for (const auto& seed : seeds) {
      std::ifstream in(seed, std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
      // A file that did not open has failbit set and would otherwise pass as an empty seed.
      if (!in.eof() && in.fail()) {
        std::fprintf(stderr, "%s: cannot be read\n", seed.c_str());
        return -1;
      }
      std::printf("%s (%zu bytes)\n", seed.c_str(), bytes.size());
      // Flushed before the call, so that the last line names the seed if the target aborts.
      std::fflush(stdout);
      // Exactly the seed's size, as libFuzzer hands it over, so that a read
      // past the end is caught in a sanitizer build.
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
      ++replayed;
    }
  }
  return replayed;
}
