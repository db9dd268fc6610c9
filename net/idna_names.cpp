#include "net/idna_names.h"

#include <dlfcn.h>
#include <idn2.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>

#include "net/name_scripts.h"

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

// The IDNA library and the Unicode library under it are loaded when the
// first name beyond ASCII comes, not with the program: mapping and binding
// them took a millisecond of every start, for names that few users type.
struct Idna {
  decltype(&idn2_to_ascii_8z) toAscii = nullptr;
  decltype(&idn2_to_unicode_8z8z) toUnicode = nullptr;
  decltype(&idn2_to_unicode_8z4z) toCodePoints = nullptr;
  decltype(&idn2_free) release = nullptr;

  bool usable() const { return toAscii && toUnicode && toCodePoints && release; }

  static const Idna& get() {
    static const Idna loaded = load();
    return loaded;
  }

 private:
  template <class F>
  static F symbol(void* library, const char* name) {
    return reinterpret_cast<F>(dlsym(library, name));
  }
  static Idna load() {
    Idna idna;
    // The soname the headers were made for; the package depends on it.
    void* library = dlopen("libidn2.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return idna;
    idna.toAscii = symbol<decltype(idna.toAscii)>(library, "idn2_to_ascii_8z");
    idna.toUnicode = symbol<decltype(idna.toUnicode)>(library, "idn2_to_unicode_8z8z");
    idna.toCodePoints = symbol<decltype(idna.toCodePoints)>(library, "idn2_to_unicode_8z4z");
    idna.release = symbol<decltype(idna.release)>(library, "idn2_free");
    return idna;
  }
};

struct FreeText {
  void operator()(void* p) const { Idna::get().release(p); }
};

bool sameLetters(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

// Whether the decoded name is a name of IDNA 2008 whose form the resolver
// gave: encoded strictly again (no mapping, its bidi and context rules
// checked), it must come out as it came. Decoding alone checks nothing:
// "xn--" may hide any code point at all.
bool encodesBackTo(const Idna& idna, const char* decoded, const std::string& given) {
  char* again = nullptr;
  const int rc = idna.toAscii(decoded, &again, IDN2_NO_TR46);
  const std::unique_ptr<char, FreeText> owned(again);
  return rc == IDN2_OK && again != nullptr && sameLetters(again, given);
}

// Whether every label beyond ASCII of the decoded name shows as itself.
bool labelsShowAsThemselves(const Idna& idna, const std::string& given) {
  uint32_t* codes = nullptr;
  const int rc = idna.toCodePoints(given.c_str(), &codes, 0);
  const std::unique_ptr<uint32_t, FreeText> owned(codes);
  if (rc != IDN2_OK || codes == nullptr) return false;
  std::u32string label;
  bool beyondAscii = false;
  for (const uint32_t* at = codes;; ++at) {
    if (*at == 0 || *at == '.') {
      if (beyondAscii && !labelShowsAsItself(label)) return false;
      if (*at == 0) return true;
      label.clear();
      beyondAscii = false;
    } else {
      label += static_cast<char32_t>(*at);
      beyondAscii = beyondAscii || *at >= 0x80;
    }
  }
}

}  // namespace

std::optional<std::string> lookupName(const std::string& name) {
  // ASCII names reach the resolver untouched, as they always did: IDNA
  // would refuse some that resolve (underscores, names of hosts files).
  if (isAscii(name)) return name;
  const Idna& idna = Idna::get();
  // Without the library no name beyond ASCII can be asked for; it is
  // refused like one that IDNA refuses.
  if (!idna.usable()) return std::nullopt;
  char* out = nullptr;
  const int rc = idna.toAscii(name.c_str(), &out, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
  const std::unique_ptr<char, FreeText> owned(out);
  if (rc != IDN2_OK || out == nullptr) return std::nullopt;
  return std::string(out);
}

std::string displayName(const std::string& name) {
  if (!hasAceLabel(name)) return name;
  const Idna& idna = Idna::get();
  if (!idna.usable()) return name;
  char* out = nullptr;
  const int rc = idna.toUnicode(name.c_str(), &out, 0);
  const std::unique_ptr<char, FreeText> owned(out);
  if (rc != IDN2_OK || out == nullptr) return name;
  // A name that could pass for another is shown as the resolver gave it.
  if (!encodesBackTo(idna, out, name) || !labelsShowAsThemselves(idna, name)) return name;
  return std::string(out);
}

}  // namespace net
