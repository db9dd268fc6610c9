// Replays a target's seeds and fails unless they reach at least a given
// share of its decoder's edges. Only the decoder is built with clang's
// -fsanitize-coverage=trace-pc-guard (and an allow-list of its functions),
// so every guard the runtime hands over here is one edge of the decoder:
// a seed set that the decoder refuses at its first check, say after a
// change of the protocol's version, no longer passes as a test.
//
//   fuzz_<target>_branches <least share in percent> <seed folder>...
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "seed_replay.h"

namespace {

std::vector<bool>& reached() {
  static std::vector<bool> edges;
  return edges;
}

}  // namespace

extern "C" void __sanitizer_cov_trace_pc_guard_init(uint32_t* start, uint32_t* stop) {
  if (start == stop || *start != 0) return;
  const size_t first = reached().size();
  for (uint32_t* guard = start; guard < stop; ++guard)
    *guard = static_cast<uint32_t>(first + static_cast<size_t>(guard - start) + 1);
  reached().resize(first + static_cast<size_t>(stop - start), false);
}

// An edge counts once: its guard is cleared, so it calls here no more.
extern "C" void __sanitizer_cov_trace_pc_guard(uint32_t* guard) {
  if (*guard == 0) return;
  reached()[*guard - 1] = true;
  *guard = 0;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <least share in percent> <seed folder>...\n", argv[0]);
    return 2;
  }
  const double least = std::atof(argv[1]);
  const long replayed = replaySeedFolders(argv + 2, argc - 2);
  if (replayed <= 0) return 1;
  size_t hit = 0;
  for (bool edge : reached()) hit += edge ? 1 : 0;
  const size_t total = reached().size();
  if (total == 0) {
    std::fprintf(stderr, "no edge of the decoder is instrumented\n");
    return 1;
  }
  const double share = 100.0 * static_cast<double>(hit) / static_cast<double>(total);
  std::printf("%ld seeds reach %zu of the decoder's %zu edges: %.1f %% (at least %.1f %%)\n",
              replayed, hit, total, share, least);
  return share >= least ? 0 : 1;
}
