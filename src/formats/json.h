// A small JSON reader for SDR++'s bookmark files: every value with where
// it stands in the bytes, so that a merge can replace some members of an
// object and keep every other byte as it was.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace formats {

struct JsonValue {
  enum class Kind { null, boolean, number, string, array, object };
  struct Member;
  Kind kind = Kind::null;
  bool boolean = false;
  std::string text;                               // a string's value (escapes resolved), a number's digits as written
  std::vector<Member> members;                    // an object's, in the file's order
  std::vector<std::unique_ptr<JsonValue>> items;  // an array's
  std::size_t begin = 0, end = 0;                 // its bytes
  int line = 1;                                   // of its first byte

  // An object's member of that name (the last, as most readers take it),
  // or nullptr.
  const JsonValue* get(std::string_view name) const;
};

struct JsonValue::Member {
  std::string name;
  std::size_t begin = 0;  // of the name's opening quote
  std::unique_ptr<JsonValue> value;
};

struct JsonDocument {
  std::unique_ptr<JsonValue> root;  // nullptr when the bytes did not parse
  std::string error;
  int error_line = 0;
};

// Parses a whole document: one value, blanks around it.
JsonDocument parse_json(std::string_view bytes);

// A JSON string literal, quotes included, of UTF-8 text: ", \ and the
// control characters escaped.
std::string json_quote(std::string_view text);

}  // namespace formats
