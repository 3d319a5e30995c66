#include "formats/names.h"

#include <cstdio>
#include <cstring>

#include "model/cp437.h"
#include "model/utf8.h"

namespace formats {

namespace {

constexpr std::size_t kMaxName = 24;  // what the editor lets one type

using cp437::append_utf8;

// The code point at text[i], moving i past it; -1 (and one byte on) when
// the bytes there are not UTF-8.
long next_code_point(std::string_view text, std::size_t& i) {
  utf8::Step step = utf8::decode(text.substr(i));
  if (step.kind != utf8::Step::kChar) {
    ++i;
    return -1;
  }
  i += step.length;
  return static_cast<long>(step.cp);
}

// A character for a message; a byte that is not UTF-8 as its value.
std::string shown_char(long cp, unsigned char byte) {
  if (cp < 0) {
    char b[24];
    std::snprintf(b, sizeof b, "byte 0x%02X", byte);
    return b;
  }
  char buf[24];
  std::snprintf(buf, sizeof buf, "U+%04lX", static_cast<unsigned long>(cp));
  std::string s;
  if (cp >= 0x20 && cp != 0x7F) {
    s += "\"";
    append_utf8(s, static_cast<char32_t>(cp));
    s += "\" (";
    s += buf;
    s += ")";
  } else {
    s = buf;
  }
  return s;
}

// The plain form of a typographic character that code page 437 lacks (or,
// for the no-break space, has only as a byte other programs and the
// BC125AT take for no blank): what a web page's names come with; nullptr
// for any other character.
const char* plain_form(char32_t cp) {
  switch (cp) {
    case U'\u2018':
    case U'\u2019':
      return "'";
    case U'\u201C':
    case U'\u201D':
      return "\"";
    case U'\u2013':
    case U'\u2014':
      return "-";
    case U'\u2026':
      return "...";
    case U'\u00A0':
      return " ";
    default:
      return nullptr;
  }
}

}  // namespace

std::string name_to_utf8(const char* name) {
  std::string out;
  for (std::size_t i = 0; i < 30 && name[i] != '\0'; ++i) {
    auto b = static_cast<unsigned char>(name[i]);
    // Byte 255 shows as a blank, and goes out as the no-break space; an
    // import reads that as a plain blank.
    append_utf8(out, b == 255 ? U'\u00A0' : cp437::kGlyph[b]);
  }
  return out;
}

std::size_t utf8_length(std::string_view text) {
  std::size_t n = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

void name_from_utf8(std::string_view text, int line, bool force, NoteList& notes, char (&name)[30]) {
  std::memset(name, 0, sizeof name);
  std::size_t kept = 0;
  std::size_t length = 0;  // of the whole name, as far as it is converted
  std::size_t i = 0;
  auto keep = [&](char c) {
    if (kept < kMaxName) name[kept++] = c;
    ++length;
  };
  // Only the characters kept are converted: one past the 24th is never
  // asked about, and never refuses the file.
  while (i < text.size() && length < kMaxName) {
    const auto first = static_cast<unsigned char>(text[i]);
    long cp = next_code_point(text, i);
    if (cp >= 0) {
      if (const char* plain = plain_form(static_cast<char32_t>(cp))) {
        for (const char* c = plain; *c; ++c) keep(*c);
        continue;
      }
    }
    int byte = cp < 0 ? -1 : cp437::from_unicode(static_cast<char32_t>(cp));
    if (byte <= 0) {
      const std::string what = cp < 0 ? shown_char(cp, first) + ", which is not UTF-8"
                                      : shown_char(cp, first) + ", which code page 437 lacks";
      if (!force) {
        notes.push_back({line, true, "the name has " + what + " (--lossy puts \"?\")"});
        return;
      }
      notes.push_back({line, false, "the name has " + what + ": \"?\" in its place"});
      byte = '?';
    }
    keep(static_cast<char>(byte));
  }
  // The rest is only counted.
  while (i < text.size()) {
    next_code_point(text, i);
    ++length;
  }
  if (length > kMaxName) {
    // A cut that leaves a blank at the end would give a name that check
    // flags and gqrx drops.
    while (kept > 0 && name[kept - 1] == ' ') name[--kept] = '\0';
    notes.push_back({line, false, "the name has " + std::to_string(length) + " characters: cut to 24"});
  }
}

}  // namespace formats
