// Feeding a target the files of its seed folders, as libFuzzer would.
#pragma once

#include <cstddef>

// Runs LLVMFuzzerTestOneInput over every file of the `count` folders, each
// in name order. Returns the number of seeds replayed, or -1 (after a
// message) when a folder or a seed cannot be read.
long replaySeedFolders(char** folders, int count);
