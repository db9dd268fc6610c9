/*
 * Reads JSON by recursive descent straight from the caller's text, without a token list. parseJson
 * clears the result and runs one JsonParser, whose value() looks at the first character and hands
 * over to the reader for that kind; object() and array() call value() again for what they hold.
 * The readers share one position, at_, and each leaves it just past what it took. The first fault
 * stores that position with a message, and the false it returns passes up through every caller.
 */
#include "net/watch/json_reader.h"

#include <charconv>
#include <cstdint>

namespace net {

const JsonValue* JsonValue::member(const std::string& name) const {
  const auto it = object_.find(name);
  return it == object_.end() ? nullptr : &it->second;
}

class JsonParser {
 public:
  explicit JsonParser(const std::string& text) : s_(text) {}

  // Only white space may follow the value: "1 2" fails at offset 2 with "text after the end".
  // `error` is written on failure alone.
  bool document(JsonValue& out, JsonError& error) {
    const bool ok = value(out, 0) && (space(), at_ == s_.size() || fail("text after the end"));
    if (!ok) error = error_;
    return ok;
  }

 private:
  // Deeper than any report nests, shallow enough for the stack.
  static constexpr int kMaxDepth = 64;

  // Takes the offset from at_ as it stands, so a caller that has read past the fault steps back
  // first. Returning false lets callers write "return fail(...)".
  bool fail(const char* what) {
    error_ = {at_, at_ >= s_.size() ? "the text ends too soon" : what};
    return false;
  }
  // JSON allows just these four characters as white space; isspace would also take a vertical tab
  // and form feed.
  void space() {
    while (at_ < s_.size() &&
           (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r'))
      ++at_;
  }
  // Compares only the word's own length: in "[truex]" the word passes and array() then refuses the
  // "x". Text cut short, as "tru", compares unequal and at_ stays at its start.
  bool word(const char* w) {
    const std::string_view v(w);
    if (s_.compare(at_, v.size(), v) != 0) return fail("an unknown word");
    at_ += v.size();
    return true;
  }

  // `out` must be freshly made: null sets nothing and false sets only the kind, both relying on
  // the defaults of JsonValue.
  bool value(JsonValue& out, int depth) {
    space();
    if (at_ >= s_.size()) return fail("the text ends where a value should be");
    switch (s_[at_]) {
      case '{':
        return object(out, depth);
      case '[':
        return array(out, depth);
      case '"':
        out.kind_ = JsonValue::Kind::String;
        return string(out.string_);
      case 't':
        out.kind_ = JsonValue::Kind::Bool;
        out.bool_ = true;
        return word("true");
      case 'f':
        out.kind_ = JsonValue::Kind::Bool;
        return word("false");
      case 'n':
        return word("null");
      default:
        return number(out);
    }
  }

  bool object(JsonValue& out, int depth) {
    // The outermost value has depth 0, so 64 containers may nest and the 65th is refused. This
    // bounds the recursion, and with it the stack, whatever the input.
    if (depth >= kMaxDepth) return fail("nested too deep");
    out.kind_ = JsonValue::Kind::Object;
    ++at_;
    space();
    // The empty object is settled before the loop, so a brace after a comma is not accepted:
    // {"a":1,} fails at offset 7, where a name was expected.
    if (at_ < s_.size() && s_[at_] == '}') return ++at_, true;
    for (;;) {
      space();
      if (at_ >= s_.size() || s_[at_] != '"') return fail("a member's name was expected");
      std::string name;
      if (!string(name)) return false;
      space();
      if (at_ >= s_.size() || s_[at_] != ':') return fail("a colon was expected");
      ++at_;
      JsonValue v;
      if (!value(v, depth + 1)) return false;
      // emplace keeps the first member and reports a repeated name, which makes the whole document
      // fail.
      if (!out.object_.emplace(std::move(name), std::move(v)).second)
        return fail("a member is named twice");
      space();
      if (at_ < s_.size() && s_[at_] == ',') {
        ++at_;
        continue;
      }
      if (at_ < s_.size() && s_[at_] == '}') return ++at_, true;
      return fail("a comma or closing brace was expected");
    }
  }

  bool array(JsonValue& out, int depth) {
    if (depth >= kMaxDepth) return fail("nested too deep");
    out.kind_ = JsonValue::Kind::Array;
    ++at_;
    space();
    if (at_ < s_.size() && s_[at_] == ']') return ++at_, true;
    for (;;) {
      // After a comma a value must follow: "[1,]" ends up in number(), which finds no digit at the
      // bracket.
      JsonValue v;
      if (!value(v, depth + 1)) return false;
      out.array_.push_back(std::move(v));
      space();
      if (at_ < s_.size() && s_[at_] == ',') {
        ++at_;
        continue;
      }
      if (at_ < s_.size() && s_[at_] == ']') return ++at_, true;
      return fail("a comma or closing bracket was expected");
    }
  }

  // Reads exactly four digits, with at_ already past the "u". On a bad digit at_ goes back by one,
  // so that the error names that character.
  bool hex4(uint32_t& v) {
    if (at_ + 4 > s_.size()) return fail("a \\u escape is cut short");
    v = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = s_[at_++];
      v <<= 4;
      if (c >= '0' && c <= '9')
        v |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        v |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        v |= static_cast<uint32_t>(c - 'A' + 10);
      else
        return --at_, fail("a \\u escape has a character that is not hex");
    }
    return true;
  }

  // Writes one code point in one to four bytes: 0x20AC becomes E2 82 AC. escape() has already
  // joined or refused surrogates, so none arrives here and the largest value is 0x10FFFF.
  static void utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Called with at_ just past the backslash; appends the character meant.
  bool escape(std::string& out) {
    if (at_ >= s_.size()) return fail("a string was not closed");
    const char c = s_[at_++];
    switch (c) {
      case '"':
        out += '"';
        return true;
      case '\\':
        out += '\\';
        return true;
      case '/':
        out += '/';
        return true;
      case 'b':
        out += '\b';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'u':
        break;
      default:
        return --at_, fail("an unknown escape in a string");
    }
    uint32_t cp = 0;
    if (!hex4(cp)) return false;
    // A low half may only come second, where the code below reads it itself.
    if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("a lone low surrogate");
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      uint32_t low = 0;
      if (s_.compare(at_, 2, "\\u") != 0) return fail("a high surrogate without its pair");
      at_ += 2;
      if (!hex4(low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) return fail("a high surrogate without its pair");
      // Each half carries ten bits above its base: D83D and DE00 give 0x10000 + (0x3D << 10) +
      // 0x200 = 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    utf8(out, cp);
    return true;
  }

  // Needs at_ on the opening quote, which both callers have checked. It appends to `out`, so that
  // must be empty at the start.
  bool string(std::string& out) {
    ++at_;  // the opening quote
    for (;;) {
      if (at_ >= s_.size()) return fail("a string was not closed");
      // Unsigned, because where char is signed a byte from 0x80 up would be negative and fail the
      // control character test below.
      const auto c = static_cast<unsigned char>(s_[at_]);
      if (c == '"') return ++at_, true;
      if (c < 0x20) return fail("a control character inside a string");
      ++at_;
      if (c == '\\') {
        if (!escape(out)) return false;
      } else {
        out += static_cast<char>(c);
      }
    }
  }

  // The grammar is checked by hand first, since from_chars alone would also take "inf", "nan" and
  // "01". It is used for the conversion because it ignores the locale.
  bool number(JsonValue& out) {
    const size_t begin = at_;
    if (at_ < s_.size() && s_[at_] == '-') ++at_;
    const auto digits = [&] {
      const size_t from = at_;
      while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') ++at_;
      return at_ - from;
    };
    const size_t intStart = at_;
    const size_t whole = digits();
    if (whole == 0) return at_ = begin, fail("a value was expected");
    // A single zero is fine, as in "0" or "0.5"; "01" is refused at its zero, after any minus
    // sign.
    if (whole > 1 && s_[intStart] == '0')
      return at_ = intStart, fail("a number with a leading zero");
    if (at_ < s_.size() && s_[at_] == '.') {
      ++at_;
      if (digits() == 0) return fail("a number has no digit after its point");
    }
    if (at_ < s_.size() && (s_[at_] == 'e' || s_[at_] == 'E')) {
      ++at_;
      if (at_ < s_.size() && (s_[at_] == '+' || s_[at_] == '-')) ++at_;
      if (digits() == 0) return fail("a number has no digit in its exponent");
    }
    // Converts just the characters checked above. A number a double cannot hold, such as 1e999, is
    // refused at its first character rather than becoming infinity.
    const auto [end, ec] = std::from_chars(s_.data() + begin, s_.data() + at_, out.number_);
    if (ec != std::errc() || end != s_.data() + at_)
      return at_ = begin, fail("a number out of range");
    out.kind_ = JsonValue::Kind::Number;
    return true;
  }

  // A reference, so the text must outlive the parser; parseJson uses both within one expression.
  const std::string& s_;
  size_t at_ = 0;
  JsonError error_;
};

// Clearing first keeps an earlier document's members out of a reused value. After a failure `out`
// may hold the part read so far, so use it only on true.
bool parseJson(const std::string& text, JsonValue& out, JsonError& error) {
  out = JsonValue{};
  return JsonParser(text).document(out, error);
}

}  // namespace net
