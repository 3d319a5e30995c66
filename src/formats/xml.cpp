/*
 * Parses XML in one pass by recursive descent and escapes text for writing it. document() skips
 * what stands before the root, element() calls itself for each child, and both move one shared
 * position and line count through the bytes. The first failure is recorded, and false or nullptr
 * then travels up to document(), which drops the whole tree. The offsets in the elements count
 * from the start of the caller's bytes, so they can be used to cut those same bytes.
 */
#include "formats/xml.h"

#include <cstdint>

#include "model/cp437.h"

namespace formats {

namespace {

// Deeper than any bookmark file nests; a bound keeps a hostile file from
// using up the stack.
constexpr int kMaxDepth = 64;

// Bytes from 0x80 up count as name characters, so UTF-8 names pass without being decoded. A colon
// is an ordinary character: "a:b" is one name.
bool name_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.' || c == ':' || u >= 0x80;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Holds a view, not a copy, so the bytes must outlive it. The position is not reset, so one Parser
// serves one call of document().
class Parser {
 public:
  explicit Parser(std::string_view bytes) : s_(bytes) {}

  XmlDocument document() {
    XmlDocument doc;
    // A UTF-8 byte order mark is skipped but still counted: the root's begin is then at least 3.
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    if (!misc() || !at("<")) {
      if (error_.empty()) fail("no root element");
    } else {
      doc.root = element(0);
      // Only blanks, comments and the like may follow the root; text or a second element fails the
      // document.
      if (doc.root && (!misc() || pos_ < s_.size())) {
        if (error_.empty()) fail("more after the root element");
        doc.root.reset();
      }
    }
    if (!error_.empty()) {
      doc.root.reset();
      doc.error = error_;
      doc.error_line = error_line_;
    }
    return doc;
  }

 private:
  // Needs no check for the end: compare cuts the piece short there, which makes it unequal. It
  // does need pos_ <= s_.size(), as compare throws past that.
  bool at(std::string_view text) const { return s_.compare(pos_, text.size(), text) == 0; }

  // Every step that may cross a line break goes through here, or the line numbers of elements and
  // errors would fall behind.
  void advance(std::size_t n) {
    for (std::size_t k = 0; k < n && pos_ < s_.size(); ++k)
      if (s_[pos_++] == '\n') ++line_;
  }

  // Keeps the first error, the one nearest the cause. The false it returns lets a caller fail and
  // return in one statement.
  bool fail(const std::string& why) {
    if (error_.empty()) {
      error_ = why;
      error_line_ = line_;
    }
    return false;
  }

  // Skips to past `close`; false at the end of the bytes.
  bool skip_past(std::string_view close, const char* what) {
    const std::size_t found = s_.find(close, pos_);
    if (found == std::string_view::npos) return fail(std::string(what) + " without its end");
    advance(found + close.size() - pos_);
    return true;
  }

  void blanks() {
    while (pos_ < s_.size() && blank(s_[pos_])) advance(1);
  }

  // Blanks, comments, processing instructions and a DOCTYPE outside the
  // root element.
  bool misc() {
    // Also returns true at the end of the bytes or before any other text; the caller tests what
    // comes next.
    for (;;) {
      blanks();
      if (at("<?")) {
        if (!skip_past("?>", "a processing instruction")) return false;
      } else if (at("<!--")) {
        if (!skip_past("-->", "a comment")) return false;
      } else if (at("<!DOCTYPE")) {
        if (!skip_past(">", "a DOCTYPE")) return false;
      } else {
        return true;
      }
    }
  }

  // Can move pos_ without advance() because no name character is a line break. Gives an empty
  // string, and stays put, where no name starts.
  std::string name() {
    const std::size_t start = pos_;
    while (pos_ < s_.size() && name_char(s_[pos_])) ++pos_;
    return std::string(s_.substr(start, pos_ - start));
  }

  // An entity at pos_ ("&amp;", "&#233;") onto out.
  bool entity(std::string& out) {
    const std::size_t semi = s_.find(';', pos_);
    // The bound keeps a stray "&" from pairing with a ";" far away. The longest plain reference,
    // "&#x10FFFF;", has its ";" 9 bytes on.
    if (semi == std::string_view::npos || semi - pos_ > 12) return fail("a \"&\" that starts no entity");
    const std::string_view ref = s_.substr(pos_ + 1, semi - pos_ - 1);
    if (ref == "lt")
      out += '<';
    else if (ref == "gt")
      out += '>';
    else if (ref == "amp")
      out += '&';
    else if (ref == "quot")
      out += '"';
    else if (ref == "apos")
      out += '\'';
    else if (ref.size() > 1 && ref[0] == '#') {
      const bool hex = ref[1] == 'x';
      std::uint32_t cp = 0;
      const std::string_view digits = ref.substr(hex ? 2 : 1);
      if (digits.empty()) return fail("an empty character reference");
      for (char c : digits) {
        int v = c >= '0' && c <= '9'          ? c - '0'
                : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                              : -1;
        if (v < 0) return fail("a character reference that is not a number");
        // For "&#xE9;" the digits give 14, then 14 * 16 + 9 = 233. The limit is tested after each
        // digit, so the next multiplication cannot overflow 32 bits.
        cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(v);
        if (cp > 0x10FFFF) return fail("a character reference past U+10FFFF");
      }
      // Surrogates are halves of UTF-16 pairs and have no valid UTF-8 form.
      if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) return fail("a character reference to no character");
      cp437::append_utf8(out, static_cast<char32_t>(cp));
    } else {
      return fail("an unknown entity \"&" + std::string(ref) + ";\"");
    }
    advance(semi + 1 - pos_);
    return true;
  }

  // Expects pos_ on the "<" and leaves it past the element's closing ">". On nullptr, error_ is
  // already set. The root is depth 0, so 65 levels pass and the next one fails.
  std::unique_ptr<XmlElement> element(int depth) {
    if (depth > kMaxDepth) {
      fail("elements nested too deep");
      return nullptr;
    }
    auto e = std::make_unique<XmlElement>();
    e->begin = pos_;
    e->line = line_;
    advance(1);  // "<"
    e->name = name();
    if (e->name.empty()) {
      fail("a \"<\" that starts no element");
      return nullptr;
    }
    for (;;) {
      blanks();
      if (at("/>")) {
        advance(2);
        e->empty_tag = true;
        // All three offsets stand past the "/>", so there is no content range inside the tag; to
        // give such an element content, its whole tag must be replaced.
        e->content_begin = e->content_end = e->end = pos_;
        return e;
      }
      if (at(">")) {
        advance(1);
        break;
      }
      std::string key = name();
      if (key.empty()) {
        fail("a broken start tag <" + e->name + ">");
        return nullptr;
      }
      blanks();
      if (!at("=")) {
        fail("an attribute without a value in <" + e->name + ">");
        return nullptr;
      }
      advance(1);
      blanks();
      if (pos_ >= s_.size() || (s_[pos_] != '"' && s_[pos_] != '\'')) {
        fail("an attribute value without quotes in <" + e->name + ">");
        return nullptr;
      }
      const char quote = s_[pos_];
      advance(1);
      std::string value;
      while (pos_ < s_.size() && s_[pos_] != quote) {
        if (s_[pos_] == '<') {
          fail("a \"<\" in an attribute value");
          return nullptr;
        }
        if (s_[pos_] == '&') {
          // entity() moves past the ";" itself, so the plain copy below must be skipped.
          if (!entity(value)) return nullptr;
          continue;
        }
        value += s_[pos_];
        advance(1);
      }
      if (pos_ >= s_.size()) {
        fail("an attribute value without its end");
        return nullptr;
      }
      advance(1);
      e->attributes.emplace_back(std::move(key), std::move(value));
    }
    e->content_begin = pos_;
    for (;;) {
      if (pos_ >= s_.size()) {
        fail("<" + e->name + "> without its end tag");
        return nullptr;
      }
      // The longer openings are tested before the bare "<", which would match them all and send a
      // comment or an end tag to element().
      if (at("</")) {
        e->content_end = pos_;
        advance(2);
        if (name() != e->name) {
          fail("<" + e->name + "> closed by another end tag");
          return nullptr;
        }
        blanks();
        if (!at(">")) {
          fail("a broken end tag </" + e->name + ">");
          return nullptr;
        }
        advance(1);
        e->end = pos_;
        return e;
      }
      if (at("<!--")) {
        if (!skip_past("-->", "a comment")) return nullptr;
      } else if (at("<![CDATA[")) {
        advance(9);
        const std::size_t close = s_.find("]]>", pos_);
        if (close == std::string_view::npos) {
          fail("a CDATA section without its end");
          return nullptr;
        }
        // Copied as it stands: "&amp;" inside CDATA stays five characters.
        e->text += s_.substr(pos_, close - pos_);
        advance(close + 3 - pos_);
      } else if (at("<?")) {
        if (!skip_past("?>", "a processing instruction")) return nullptr;
      } else if (at("<")) {
        auto child = element(depth + 1);
        if (!child) return nullptr;
        e->children.push_back(std::move(child));
      } else if (s_[pos_] == '&') {
        if (!entity(e->text)) return nullptr;
      } else {
        // Text on both sides of a child is joined: in "<a>x<b>y</b>z</a>" a's text is "xz" and b's
        // is "y".
        e->text += s_[pos_];
        advance(1);
      }
    }
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  int line_ = 1;
  std::string error_;
  int error_line_ = 0;
};

}  // namespace

const XmlElement* XmlElement::child(std::string_view child_name) const {
  for (const auto& c : children)
    if (c->name == child_name) return c.get();
  return nullptr;
}

// An empty value gives a pointer to an empty string, not nullptr. Where a name is repeated, the
// first one counts.
const std::string* XmlElement::attribute(std::string_view attribute_name) const {
  for (const auto& [key, value] : attributes)
    if (key == attribute_name) return &value;
  return nullptr;
}

XmlDocument parse_xml(std::string_view bytes) { return Parser(bytes).document(); }

// Apostrophes stay as they are, so an attribute value must stand in double quotes. Text that is
// already escaped is escaped again: "&lt;" becomes "&amp;lt;".
std::string xml_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

}  // namespace formats
