/*
 * Splits comma-separated text into records in one forward pass and holds the text helpers that go
 * with it. read_csv refills a single Record and hands it out by reference, so a callback must copy
 * whatever it wants to keep past its return. Problems go into the caller's NoteList instead of
 * being thrown. A reader of files with a header maps column names to positions from its first
 * record, rejects incomplete rows with short_row, and then looks up fields by position or through
 * named_field.
 */
#include "formats/csv.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <system_error>

namespace formats {

void read_csv(std::string_view bytes, NoteList& notes, const std::function<void(const Record&)>& each) {
  std::size_t i = 0;
  int line = 1;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
  const std::size_t n = bytes.size();
  auto line_end = [&](std::size_t k) { return bytes[k] == '\n' || bytes[k] == '\r'; };
  // Reads bytes[i], so callers check i < n first. CR LF is consumed as a pair and raises line by
  // one.
  auto skip_line_end = [&]() {
    if (bytes[i] == '\r' && i + 1 < n && bytes[i + 1] == '\n') ++i;
    ++i;
    ++line;
  };
  Record rec;
  while (i < n) {
    // Empty lines, lines of blanks alone, and comments.
    std::size_t text = i;
    while (text < n && (bytes[text] == ' ' || bytes[text] == '\t')) ++text;
    // Only text moved past the blanks; i still marks the line's start. A record therefore keeps
    // its leading blanks, and a # after blanks starts a record, not a comment.
    if (text == n || line_end(text)) {
      i = text;
      if (i < n) skip_line_end();
      continue;
    }
    if (bytes[i] == '#') {
      while (i < n && !line_end(i)) ++i;
      if (i < n) skip_line_end();
      continue;
    }
    rec.line = line;
    rec.fields.clear();
    rec.count = 0;
    std::string field;
    // One turn per field. A comma forces another turn even at the end of the input, so "a,b,"
    // yields three fields, the last empty.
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
          // The CR of a CR LF is not counted here, because its LF is counted on the next turn.
          if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 >= n || bytes[i + 1] != '\n'))) ++line;
          field.push_back(bytes[i++]);
        }
        // Reading ends here: records already handed out stand, but the open one never reaches the
        // callback.
        if (!closed) {
          notes.push_back({opened, true, "a quoted field has no closing quote"});
          return;
        }
      }
      while (i < n && bytes[i] != ',' && !line_end(i)) field.push_back(bytes[i++]);
      if (rec.fields.size() < Record::kMaxFields) rec.fields.push_back(std::move(field));
      ++rec.count;
      field.clear();
      if (i < n && bytes[i] == ',') {
        ++i;
        continue;
      }
      if (i < n) skip_line_end();
      break;
    }
    each(rec);
  }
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

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The minus sign counts towards max_length: with 3, "-12" passes and "-123" fails.
bool parse_whole(std::string_view text, std::size_t max_length, bool negative, std::int64_t& value) {
  std::string t = trim(text);
  if (t.empty() || t.size() > max_length) return false;
  std::size_t k = (negative && t[0] == '-') ? 1 : 0;
  if (k == t.size()) return false;
  for (std::size_t j = k; j < t.size(); ++j)
    if (t[j] < '0' || t[j] > '9') return false;
  return std::from_chars(t.data(), t.data() + t.size(), value).ec == std::errc();
}

std::vector<std::string> split(std::string_view text, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = text.find(sep, start);
    if (at == std::string_view::npos) {
      parts.emplace_back(text.substr(start));
      return parts;
    }
    parts.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
}

std::string named_field(const std::map<std::string, std::size_t>& column, const Record& rec, const char* name) {
  auto it = column.find(name);
  return it == column.end() || it->second >= rec.fields.size() ? std::string() : trim(rec.fields[it->second]);
}

bool short_row(const Record& rec, std::size_t header_fields, NoteList& notes) {
  if (rec.count >= header_fields) return false;
  notes.push_back({rec.line, true,
                   "the row has " + std::to_string(rec.count) + " fields, the header " + std::to_string(header_fields)});
  return true;
}

}  // namespace formats
