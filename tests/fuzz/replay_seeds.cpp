// Runs a fuzz target's parser over every file of its seed folders, without
// libFuzzer, so that the ordinary gcc build checks the same inputs. A failed
// check inside the target ends the run; an empty or missing folder fails it
// too, so a lost corpus does not pass unseen.
#include <cstdio>

#include "seed_replay.h"

int main(int argc, char** argv) {
  const long replayed = replaySeedFolders(argv + 1, argc - 1);
  if (replayed < 0) return 1;
  std::printf("%ld seeds replayed\n", replayed);
  return replayed > 0 ? 0 : 1;
}
