// The pieces every format shares: frequencies, names between code page 437
// and UTF-8, and comma-separated records.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "model/decimal.h"
#include "convert/convert.h"
#include "model/cp437.h"
#include "model/utf8.h"

namespace convert {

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

std::string shown(long cp) {
  if (cp < 0) return "a byte that is not UTF-8";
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

}  // namespace

bool Imported::failed() const {
  for (const Note& n : notes)
    if (n.error) return true;
  return false;
}

bool parse_format(std::string_view name, Format& format) {
  if (name == "chirp") {
    format = Format::chirp;
  } else if (name == "gqrx") {
    format = Format::gqrx;
  } else if (name == "bc125at") {
    format = Format::bc125at;
  } else {
    return false;
  }
  return true;
}

Exported export_table(Format format, const Table& table) {
  switch (format) {
    case Format::chirp:
      return export_chirp(table);
    case Format::gqrx:
      return export_gqrx(table);
    case Format::bc125at:
      return export_bc125at(table);
  }
  return {};
}

Imported import_bytes(Format format, std::string_view bytes, bool force) {
  switch (format) {
    case Format::chirp:
      return import_chirp(bytes, force);
    case Format::gqrx:
      return import_gqrx(bytes, force);
    case Format::bc125at:
      return import_bc125at(bytes, force);
  }
  return {};
}

std::int64_t to_100hz(float mhz) {
  // No frequency is near the ends of the range; a damaged file's may be.
  constexpr double kLimit = 9.0e18;
  double units = static_cast<double>(mhz) * 10000.0;
  if (!(units < kLimit)) return static_cast<std::int64_t>(kLimit);
  if (!(units > -kLimit)) return -static_cast<std::int64_t>(kLimit);
  return std::llround(units);
}

std::string mhz_text(std::int64_t units, int decimals) {
  bool negative = units < 0;
  std::uint64_t u = negative ? static_cast<std::uint64_t>(-(units + 1)) + 1 : static_cast<std::uint64_t>(units);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s%llu.%04llu", negative ? "-" : "", static_cast<unsigned long long>(u / 10000),
                static_cast<unsigned long long>(u % 10000));
  std::string s = buf;
  for (int d = 4; d < decimals; ++d) s.push_back('0');
  return s;
}

bool parse_mhz(std::string_view text, float& mhz) {
  std::string t = trim(text);
  if (t.empty()) return false;
  std::size_t digits = 0;
  std::size_t dots = 0;
  for (char c : t) {
    if (c >= '0' && c <= '9')
      ++digits;
    else if (c == '.')
      ++dots;
    else
      return false;
  }
  if (digits == 0 || dots > 1) return false;
  float v = decimal::to_float(t.data(), t.size());
  if (!std::isfinite(v)) return false;
  mhz = v;
  return true;
}

std::string name_to_utf8(const char* name) {
  std::string out;
  for (std::size_t i = 0; i < 30 && name[i] != '\0'; ++i) {
    auto b = static_cast<unsigned char>(name[i]);
    // Byte 255 shows as a blank; as a no-break space it comes back as itself.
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

void name_from_utf8(std::string_view text, int line, bool force, std::vector<Note>& notes, char (&name)[30]) {
  std::memset(name, 0, sizeof name);
  std::size_t kept = 0;
  std::size_t chars = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    long cp = next_code_point(text, i);
    ++chars;
    int byte = cp < 0 ? -1 : cp437::from_unicode(static_cast<char32_t>(cp));
    if (byte <= 0) {
      if (!force) {
        notes.push_back({line, true, "the name has " + shown(cp) + ", which code page 437 lacks (--force puts \"?\")"});
        return;
      }
      notes.push_back({line, false, "the name's " + shown(cp) + " is not in code page 437: \"?\" in its place"});
      byte = '?';
    }
    if (kept < kMaxName) name[kept++] = static_cast<char>(byte);
  }
  if (chars > kMaxName)
    notes.push_back({line, false, "the name has " + std::to_string(chars) + " characters: cut to 24"});
}

std::vector<Record> read_csv(std::string_view bytes, std::vector<Note>& notes) {
  std::vector<Record> records;
  std::size_t i = 0;
  int line = 1;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
  const std::size_t n = bytes.size();
  auto line_end = [&](std::size_t k) { return bytes[k] == '\n' || (bytes[k] == '\r' && k + 1 < n && bytes[k + 1] == '\n'); };
  auto skip_line_end = [&]() {
    if (bytes[i] == '\r') ++i;
    ++i;
    ++line;
  };
  while (i < n) {
    // Empty lines and comments.
    if (line_end(i)) {
      skip_line_end();
      continue;
    }
    if (bytes[i] == '#') {
      while (i < n && !line_end(i)) ++i;
      if (i < n) skip_line_end();
      continue;
    }
    Record rec;
    rec.line = line;
    std::string field;
    for (;;) {
      if (i < n && bytes[i] == '"') {
        int opened = line;
        ++i;
        bool closed = false;
        while (i < n) {
          if (bytes[i] == '"') {
            if (i + 1 < n && bytes[i + 1] == '"') {
              field.push_back('"');
              i += 2;
              continue;
            }
            ++i;
            closed = true;
            break;
          }
          if (bytes[i] == '\n') ++line;
          field.push_back(bytes[i++]);
        }
        if (!closed) {
          notes.push_back({opened, true, "a quoted field has no closing quote"});
          return records;
        }
      }
      while (i < n && bytes[i] != ',' && !line_end(i)) field.push_back(bytes[i++]);
      rec.fields.push_back(std::move(field));
      field.clear();
      if (i < n && bytes[i] == ',') {
        ++i;
        continue;
      }
      if (i < n) skip_line_end();
      break;
    }
    records.push_back(std::move(rec));
  }
  return records;
}

std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::string trim(std::string_view text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\r')) --e;
  return std::string(text.substr(b, e - b));
}

bool parse_whole(std::string_view text, std::size_t max_length, bool negative, std::int64_t& value) {
  std::string t = trim(text);
  if (t.empty() || t.size() > max_length) return false;
  std::size_t k = (negative && t[0] == '-') ? 1 : 0;
  if (k == t.size()) return false;
  for (std::size_t j = k; j < t.size(); ++j)
    if (t[j] < '0' || t[j] > '9') return false;
  value = std::stoll(t);
  return true;
}

}  // namespace convert
