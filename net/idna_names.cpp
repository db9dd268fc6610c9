#include "net/idna_names.h"

#include <idn2.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace net {
namespace {

bool isAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool hasAceLabel(const std::string& name) {
  for (size_t at = 0; at + 4 <= name.size(); ++at) {
    if (at != 0 && name[at - 1] != '.') continue;
    const auto lower = [&](size_t i) { return static_cast<char>(name[at + i] | 0x20); };
    if (lower(0) == 'x' && lower(1) == 'n' && name[at + 2] == '-' && name[at + 3] == '-')
      return true;
  }
  return false;
}

struct FreeText {
  void operator()(char* p) const { idn2_free(p); }
};

}  // namespace

std::optional<std::string> lookupName(const std::string& name) {
  // ASCII names reach the resolver untouched, as they always did: IDNA
  // would refuse some that resolve (underscores, names of hosts files).
  if (isAscii(name)) return name;
  char* out = nullptr;
  const int rc = idn2_to_ascii_8z(name.c_str(), &out, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
  const std::unique_ptr<char, FreeText> owned(out);
  if (rc != IDN2_OK || out == nullptr) return std::nullopt;
  return std::string(out);
}

std::string displayName(const std::string& name) {
  if (!hasAceLabel(name)) return name;
  char* out = nullptr;
  const int rc = idn2_to_unicode_8z8z(name.c_str(), &out, 0);
  const std::unique_ptr<char, FreeText> owned(out);
  if (rc != IDN2_OK || out == nullptr) return name;
  return std::string(out);
}

}  // namespace net
