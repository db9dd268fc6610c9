// How many helpers of one user serve at once. Each helper counts, once it
// runs, the live processes of its real user that bear its own name, itself
// among them, and ends if it finds more than the limit. Counting after the
// start leaves no gap: of any set of helpers serving at the same time, the
// youngest saw all the others alive when it counted, so the set is never
// larger than the limit. Another user cannot take part in the count (he can
// run no process under our real user); a user who names other programs of
// his like the helper only holds back his own helpers. The kernel names a
// process after the file it was started through, so a helper started
// through a link or copy of another name would count none of its kin: such
// a helper does not serve.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

namespace platform::helper {

constexpr size_t kMaxHelpersPerUser = 4;

// The name the kernel gives a helper started under its installed file name.
std::string installedProcessName();

// The name the kernel gives the process (its comm), from `procRoot`/self.
std::string ownProcessName(const std::string& procRoot);

// Processes under `procRoot` (normally "/proc") named `name` whose real user
// is `uid`, not counting those that have ended and wait to be reaped;
// nullopt when the folder cannot be read, so that nothing is counted.
std::optional<size_t> liveProcessesOf(const std::string& procRoot, uid_t uid,
                                      const std::string& name);

}  // namespace platform::helper
