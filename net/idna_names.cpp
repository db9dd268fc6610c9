#include "net/idna_names.h"

#include <dlfcn.h>
#include <idn2.h>

#include <algorithm>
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

// The IDNA library and the Unicode library under it are loaded when the
// first name beyond ASCII comes, not with the program: mapping and binding
// them took a millisecond of every start, for names that few users type.
struct Idna {
  decltype(&idn2_to_ascii_8z) toAscii = nullptr;
  decltype(&idn2_to_unicode_8z8z) toUnicode = nullptr;
  decltype(&idn2_free) release = nullptr;

  bool usable() const { return toAscii && toUnicode && release; }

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
    idna.release = symbol<decltype(idna.release)>(library, "idn2_free");
    return idna;
  }
};

struct FreeText {
  void operator()(char* p) const { Idna::get().release(p); }
};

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
  return std::string(out);
}

}  // namespace net
