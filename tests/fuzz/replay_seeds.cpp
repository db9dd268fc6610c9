// Runs a fuzz target's parser over every file of its seed folders, without
// libFuzzer, so that the ordinary gcc build checks the same inputs. A failed
// check inside the target ends the run; an empty or missing folder fails it
// too, so a lost corpus does not pass unseen.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  size_t replayed = 0;
  for (int i = 1; i < argc; ++i) {
    std::error_code error;
    std::vector<fs::path> seeds;
    for (const auto& entry : fs::directory_iterator(argv[i], error))
      if (entry.is_regular_file()) seeds.push_back(entry.path());
    if (error) {
      std::fprintf(stderr, "%s: %s\n", argv[i], error.message().c_str());
      return 1;
    }
    std::sort(seeds.begin(), seeds.end());
    for (const auto& seed : seeds) {
      std::ifstream in(seed, std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
      if (!in.eof() && in.fail()) {
        std::fprintf(stderr, "%s: cannot be read\n", seed.c_str());
        return 1;
      }
      std::printf("%s (%zu bytes)\n", seed.c_str(), bytes.size());
      std::fflush(stdout);
      // Exactly the seed's size, as libFuzzer hands it over, so that a read
      // past the end is caught in a sanitizer build.
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
      ++replayed;
    }
  }
  std::printf("%zu seeds replayed\n", replayed);
  return replayed > 0 ? 0 : 1;
}
