// TXT records through the system resolver; blocks, so it runs on a worker.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// 0 and the records, each record's strings joined; or a WSA error code.
int32_t lookupTxt(const char* name, std::vector<std::string>* texts);

}  // namespace platform
