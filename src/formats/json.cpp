/*
 * Reads JSON bytes into a tree of JsonValue by recursive descent, and quotes text for writing
 * JSON. parse_json makes one Parser, whose cursor moves only forward while value() calls itself
 * for members and items. Each value records its byte range and first line, so that it can be found
 * again in the source. A failure passes up as null or false, and document() then returns no root
 * but the reason and its line.
 */
#include "formats/json.h"

#include <cstdint>
#include <cstdio>

#include "model/cp437.h"

namespace formats {

namespace {

constexpr int kMaxDepth = 64;  // deeper than any bookmark file; bounds the stack

// Good for one document: the cursor is not reset between calls. It views the bytes without owning
// them, so they must outlive it.
class Parser {
 public:
  explicit Parser(std::string_view bytes) : s_(bytes) {}

  JsonDocument document() {
    JsonDocument doc;
    // Skipping the UTF-8 mark by moving the cursor, not by cutting the view, keeps every offset
    // counted from the first byte of the file.
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    blanks();
    doc.root = value(0);
    if (doc.root) {
      blanks();
      if (pos_ < s_.size()) {
        fail("more after the JSON value");
        doc.root.reset();
      }
    }
    if (!doc.root) {
      doc.error = error_.empty() ? "not JSON" : error_;
      doc.error_line = error_line_;
    }
    return doc;
  }

 private:
  // Steps that may cross a line end go through here, or line_ falls behind. Only LF counts, so CR
  // LF is one line. number() moves pos_ itself because its characters include no line end.
  void advance(std::size_t n) {
    for (std::size_t k = 0; k < n && pos_ < s_.size(); ++k)
      if (s_[pos_++] == '\n') ++line_;
  }

  std::unique_ptr<JsonValue> fail(const std::string& why) {
    if (error_.empty()) {
      error_ = why;
      error_line_ = line_;
    }
    return nullptr;
  }

  void blanks() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\r' || s_[pos_] == '\n'))
      advance(1);
  }

  bool literal(std::string_view word) {
    // compare() clips at the end of the input, so "tru" simply differs. What follows the word is
    // left to the caller: in "truex" the x fails there as a missing separator or as extra text.
    if (s_.compare(pos_, word.size(), word) != 0) return false;
    advance(word.size());
    return true;
  }

  int hex4() {
    // The cursor never passes the end, so the subtraction cannot wrap. It moves only when all four
    // digits are good: "00e9" gives 14 * 16 + 9 = 233.
    if (s_.size() - pos_ < 4) return -1;
    int v = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = s_[pos_ + static_cast<std::size_t>(k)];
      const int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
      if (d < 0) return -1;
      v = v * 16 + d;
    }
    advance(4);
    return v;
  }

  // A string at pos_ (its opening quote) into out.
  bool string(std::string& out) {
    // The caller has seen the opening quote. Text is appended to out, which may hold part of the
    // string after a failure.
    advance(1);
    while (pos_ < s_.size() && s_[pos_] != '"') {
      const char c = s_[pos_];
      // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and pass
      // for control characters.
      if (static_cast<unsigned char>(c) < 0x20) {
        fail("a control character in a string");
        return false;
      }
      if (c != '\\') {
        out += c;
        advance(1);
        continue;
      }
      advance(1);
      // A backslash as the last byte leaves the loop and is reported below as a string without its
      // end.
      if (pos_ >= s_.size()) break;
      const char e = s_[pos_];
      advance(1);
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          int cp = hex4();
          if (cp < 0) {
            fail("a broken \\u escape");
            return false;
          }
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            // low stays -1 when no second escape follows, and hex4() gives -1 for a broken one, so
            // the range test below refuses both.
            int low = -1;
            if (s_.compare(pos_, 2, "\\u") == 0) {
              advance(2);
              low = hex4();
            }
            if (low < 0xDC00 || low > 0xDFFF) {
              fail("a \\u escape of half a character");
              return false;
            }
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            fail("a \\u escape of half a character");
            return false;
          }
          cp437::append_utf8(out, static_cast<char32_t>(cp));
          break;
        }
        default:
          fail("an unknown escape in a string");
          return false;
      }
    }
    if (pos_ >= s_.size()) {
      fail("a string without its end");
      return false;
    }
    advance(1);
    return true;
  }

  // Keeps the number as written, so nothing is rounded here. Each part needs a digit, which
  // refuses "1." and "1e". After a failure the cursor stays where it stopped, and value() gives
  // up.
  bool number(std::string& out) {
    const std::size_t start = pos_;
    auto digits = [&] {
      const std::size_t from = pos_;
      while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
      return pos_ > from;
    };
    if (pos_ < s_.size() && s_[pos_] == '-') ++pos_;
    if (!digits()) return false;
    if (pos_ < s_.size() && s_[pos_] == '.') {
      ++pos_;
      if (!digits()) return false;
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      if (!digits()) return false;
    }
    out = std::string(s_.substr(start, pos_ - start));
    return true;
  }

  std::unique_ptr<JsonValue> value(int depth) {
    // The root is depth 0, so a value at depth 64 is still read and one at 65 is refused.
    if (depth > kMaxDepth) return fail("values nested too deep");
    if (pos_ >= s_.size()) return fail("the file ends where a value should be");
    auto v = std::make_unique<JsonValue>();
    v->begin = pos_;
    v->line = line_;
    const char c = s_[pos_];
    if (c == '{') {
      v->kind = JsonValue::Kind::object;
      advance(1);
      blanks();
      if (pos_ < s_.size() && s_[pos_] == '}') {
        advance(1);
      } else {
        for (;;) {
          blanks();
          // After a comma a further name must follow, so {"a":1,} fails here.
          if (pos_ >= s_.size() || s_[pos_] != '"') return fail("an object member without a quoted name");
          JsonValue::Member m;
          // The member's range starts at the opening quote of its name and, with its value's end,
          // covers the whole pair.
          m.begin = pos_;
          if (!string(m.name)) return nullptr;
          blanks();
          if (pos_ >= s_.size() || s_[pos_] != ':') return fail("an object member without \":\"");
          advance(1);
          blanks();
          m.value = value(depth + 1);
          if (!m.value) return nullptr;
          v->members.push_back(std::move(m));
          blanks();
          if (pos_ < s_.size() && s_[pos_] == ',') {
            advance(1);
            continue;
          }
          if (pos_ < s_.size() && s_[pos_] == '}') {
            advance(1);
            break;
          }
          return fail("an object without \",\" or \"}\" after a member");
        }
      }
    } else if (c == '[') {
      v->kind = JsonValue::Kind::array;
      advance(1);
      blanks();
      if (pos_ < s_.size() && s_[pos_] == ']') {
        advance(1);
      } else {
        for (;;) {
          blanks();
          auto item = value(depth + 1);
          if (!item) return nullptr;
          v->items.push_back(std::move(item));
          blanks();
          if (pos_ < s_.size() && s_[pos_] == ',') {
            advance(1);
            continue;
          }
          if (pos_ < s_.size() && s_[pos_] == ']') {
            advance(1);
            break;
          }
          return fail("an array without \",\" or \"]\" after an item");
        }
      }
    } else if (c == '"') {
      v->kind = JsonValue::Kind::string;
      if (!string(v->text)) return nullptr;
    } else if (literal("true")) {
      v->kind = JsonValue::Kind::boolean;
      v->boolean = true;
    } else if (literal("false")) {
      v->kind = JsonValue::Kind::boolean;
    } else if (literal("null")) {
      v->kind = JsonValue::Kind::null;
    } else {
      // Whatever matched nothing above is tried as a number, so a stray word or the "]" of [1,]
      // ends as "not a JSON value".
      v->kind = JsonValue::Kind::number;
      if (!number(v->text)) return fail("not a JSON value");
    }
    // One past the value's last byte, before any blanks that follow.
    v->end = pos_;
    return v;
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  int line_ = 1;
  std::string error_;
  int error_line_ = 0;
};

}  // namespace

const JsonValue* JsonValue::get(std::string_view name) const {
  const JsonValue* found = nullptr;
  // The parser keeps repeated names in file order, and the search runs to the end so that the last
  // one wins. The pointer belongs to the tree; it is null when the name is absent.
  for (const Member& m : members)
    if (m.name == name) found = m.value.get();
  return found;
}

JsonDocument parse_json(std::string_view bytes) { return Parser(bytes).document(); }

std::string json_quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace formats
