// A small strict JSON reader (RFC 8259), enough for the watch's own
// reports: net/ has no Qt, and a saved report is outside input, so every
// fault is named with the byte it was found at.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace net {

class JsonValue {
 public:
  enum class Kind { Null, Bool, Number, String, Array, Object };

  Kind kind() const { return kind_; }
  bool isNull() const { return kind_ == Kind::Null; }
  bool boolean() const { return bool_; }
  double number() const { return number_; }
  const std::string& string() const { return string_; }
  const std::vector<JsonValue>& array() const { return array_; }
  // nullptr when the object has no such member (or this is no object).
  const JsonValue* member(const std::string& name) const;

 private:
  friend class JsonParser;
  Kind kind_ = Kind::Null;
  bool bool_ = false;
  double number_ = 0;
  std::string string_;
  std::vector<JsonValue> array_;
  std::map<std::string, JsonValue> object_;
};

struct JsonError {
  size_t offset = 0;  // the byte where reading stopped
  std::string what;   // "a string was not closed", ...
};

// False with `error` set when `text` is no JSON document.
bool parseJson(const std::string& text, JsonValue& out, JsonError& error);

}  // namespace net
