// What a finger server sent, as the page shows it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace net {

// The most of an answer that is kept; a server that sends more is cut off.
constexpr size_t kFingerAnswerLimit = 65536;

// The answer's bytes as UTF-8 text: valid UTF-8 sequences as what they
// encode, every other byte as its Latin-1 character; controls that would act
// on a terminal or viewer show as visible marks: NUL and the other C0
// controls but tab, LF and CR as their symbols (U+2400 to U+241F, ESC as
// U+241B), the C1 controls (U+0080 to U+009F) as their abbreviations in
// angle brackets ("<CSI>"). No byte is dropped or merged.
std::string decodeFingerAnswer(std::string_view bytes);

// The answer as it comes in, read after read, up to the limit.
class FingerAnswer {
 public:
  void add(std::string_view bytes);
  bool empty() const { return bytes_.empty(); }
  // More came than the limit keeps.
  bool cut() const { return cut_; }
  // What was kept, without the blanks around it, decoded.
  std::string text() const;

 private:
  std::string bytes_;
  bool cut_ = false;
};

}  // namespace net
