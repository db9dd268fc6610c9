// A finger server may send any bytes: they become the text the page shows.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/runs/finger_answer.h"

namespace {

// Whether `s` is well-formed UTF-8 (shortest forms, no surrogates).
bool isUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<uint8_t>(s[i]);
    size_t extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 9;
    if (extra == 9 || (extra == 1 && c < 0xC2) || i + extra >= s.size() + (extra == 0))
      return extra == 0;
    uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (size_t k = 1; k <= extra; ++k) {
      const auto t = static_cast<uint8_t>(s[i + k]);
      if ((t >> 6) != 2) return false;
      cp = cp << 6 | (t & 0x3F);
    }
    if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += extra + 1;
  }
  return true;
}

// Whether `s` (UTF-8) holds a control that would act on whatever shows it:
// a C0 control other than tab, LF and CR, or a C1 control.
bool holdsActingControl(const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<uint8_t>(s[i]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return true;
    if (c == 0xC2 && i + 1 < s.size() && static_cast<uint8_t>(s[i + 1]) <= 0x9F) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = net::decodeFingerAnswer(bytes);
  // Every byte stands for at least one character: nothing is dropped.
  if (!isUtf8(text) || text.size() < size) __builtin_trap();
  // Nothing a server sends reaches the box, a file or the clipboard as a
  // terminal's command.
  if (holdsActingControl(text)) __builtin_trap();
  return 0;
}
