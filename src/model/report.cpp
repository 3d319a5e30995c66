#include "model/report.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "model/cp437.h"
#include "model/decimal.h"

namespace {

// Printer control codes (Epson ESC/P and IBM Proprinter).
constexpr char kFormFeed = 12;
constexpr char kCondensedOn = 15;   // SI
constexpr char kCondensedOff = 18;  // DC2

__attribute__((format(printf, 2, 3))) void append_format(std::string& out, const char* format, ...) {
  // Room for the bank line and for any float (at most 39 integer digits).
  char buf[160];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  if (n > 0) out.append(buf, std::min(static_cast<std::size_t>(n), sizeof buf - 1));
}

// Number, description and fill take 28 columns for descriptions of up to 24
// characters.  The description as its bytes for the printer, as UTF-8 text
// for the plain-text report (one character either way).
void number_and_description(std::string& out, model::ConstTable table, int n, bool utf8) {
  const CHANNEL& ch = table[n];
  // The name field holds its NUL; never read past the field if it does not.
  std::size_t len = strnlen(ch.name, sizeof ch.name);
  append_format(out, "%3d.", n);
  if (utf8) {
    for (std::size_t i = 0; i < len; ++i)
      cp437::append_utf8(out, cp437::kGlyph[static_cast<unsigned char>(ch.name[i])]);
  } else {
    out.append(ch.name, len);
  }
  for (std::size_t y = 1; y + len < 25; ++y) out.push_back(' ');
}

// Then the frequency between two tabs.
void channel_block(std::string& out, model::ConstTable table, int n) {
  number_and_description(out, table, n, false);
  append_format(out, "\t%8.4f\t ", static_cast<double>(table[n].freq));
}

// The pages: three banks side by side, so page p (0 to 3) starts at channel
// 120 p + 1; row x (1 to 40) holds channels start + x, start + 40 + x and
// start + 80 + x as far as the table goes, and the fourth page has bank 10
// alone.
constexpr int kPageBanks = 3;
constexpr int kPageChannels = kPageBanks * model::kBankChannels;
constexpr int kLastPageStart = (model::kBanks - 1) / kPageBanks * kPageChannels;
constexpr const char* kTitle = " TUNELOG Frequency Management Report               ";

void page_rows(std::string& out, model::ConstTable table, int page) {
  for (int x = 1; x <= model::kBankChannels; ++x) {
    for (int k = page; k < page + kPageChannels; k += model::kBankChannels) {
      int n = x + k;
      if (n <= model::kChannels)
        channel_block(out, table, n);
      else if (k == model::kChannels)  // the first bank past the table: its row ends
        out += "\n\r";
    }
  }
}

}  // namespace

std::string report_date(const std::tm& when) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const char* day = (when.tm_wday >= 0 && when.tm_wday < 7) ? kDays[when.tm_wday] : "???";
  const char* month = (when.tm_mon >= 0 && when.tm_mon < 12) ? kMonths[when.tm_mon] : "???";
  std::string out;
  append_format(out, "%s %s %02d %02d:%02d:%02d %d\n", day, month, when.tm_mday, when.tm_hour, when.tm_min,
                when.tm_sec, when.tm_year + 1900);
  return out;
}

std::string report_stream(model::ConstTable table, const std::tm& when) {
  const std::string date = report_date(when);
  std::string out;
  int pagehead = 1;
  int bank = 1;
  for (int page = 0; page <= kLastPageStart; page += kPageChannels) {
    out.push_back(kFormFeed);
    out.push_back(kCondensedOff);
    append_format(out, "                                   Page %d", pagehead);
    out += "\n\r\n\r\n\r\n\r";
    out += kTitle;
    out += date;
    ++pagehead;
    if (bank < model::kBanks)
      append_format(out, "\n\r\n\r       Bank %d                       Bank %d                      Bank %d\n\r\n\r",
                    bank, bank + 1, bank + 2);
    else
      append_format(out, "       Bank %d\n\r\n\r", bank);
    out.push_back(kCondensedOn);
    bank += kPageBanks;
    page_rows(out, table, page);
    append_format(out, "%c\n\r\n\r", kCondensedOff);
  }
  // No closing form feed: the last page stays in the printer.
  return out;
}

namespace {

// The text report's block: number and description in 29 columns (a loaded
// description may have 25 characters), a blank, the frequency in nine.  A
// frequency that would need more gives up decimals, then takes an exponent.
constexpr int kTextBlock = 39;
constexpr int kTextGap = 3;  // blanks between two blocks
constexpr int kTextWidth = kPageBanks * kTextBlock + (kPageBanks - 1) * kTextGap;

void text_block(std::string& out, model::ConstTable table, int n) {
  std::size_t start = out.size();
  number_and_description(out, table, n, true);
  std::size_t chars = 0;
  for (std::size_t i = start; i < out.size(); ++i)
    if ((static_cast<unsigned char>(out[i]) & 0xC0) != 0x80) ++chars;
  for (; chars < 29; ++chars) out.push_back(' ');
  out.push_back(' ');
  const std::string mhz = report_mhz(table[n].freq);
  if (mhz.size() < 9) out.append(9 - mhz.size(), ' ');
  out += mhz;
}

// A line of blanks with `text` starting at each of the given columns.
std::string placed(const std::vector<std::pair<int, std::string>>& parts) {
  std::string line;
  for (const auto& [column, text] : parts) {
    if (static_cast<int>(line.size()) < column) line.append(static_cast<std::size_t>(column) - line.size(), ' ');
    line += text;
  }
  return line;
}

}  // namespace

std::string report_mhz(float mhz) {
  decimal::CLocaleScope c_numbers;
  const double f = static_cast<double>(mhz);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", f);
  if (std::strlen(buf) > 9) std::snprintf(buf, sizeof buf, "%.0f", f);
  if (std::strlen(buf) > 9) std::snprintf(buf, sizeof buf, "%.2e", f);
  return buf;
}

std::string report_text(model::ConstTable table, const std::tm& when) {
  const std::string date = report_date(when);
  std::string out;
  int pagehead = 1;
  int bank = 1;
  for (int page = 0; page <= kLastPageStart; page += kPageChannels) {
    if (page > 0) out.push_back(kFormFeed);
    const std::string head = "Page " + std::to_string(pagehead);
    out += placed({{(kTextWidth - static_cast<int>(head.size())) / 2, head}});
    out += "\n\n\n\n";
    out += kTitle;
    out += date;  // ends with its line feed
    ++pagehead;
    std::vector<std::pair<int, std::string>> banks;
    for (int b = bank; b <= model::kBanks && b < bank + kPageBanks; ++b)
      banks.emplace_back((b - bank) * (kTextBlock + kTextGap) + 4, "Bank " + std::to_string(b));
    if (bank < model::kBanks) out += "\n\n";
    out += placed(banks) + "\n\n";
    bank += kPageBanks;
    for (int x = 1; x <= model::kBankChannels; ++x) {
      for (int k = page; k < page + kPageChannels && x + k <= model::kChannels; k += model::kBankChannels) {
        if (k > page) out.append(kTextGap, ' ');
        text_block(out, table, x + k);
      }
      out += "\n";
    }
  }
  return out;
}
