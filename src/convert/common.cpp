// The pieces every format shares: frequencies, names between code page 437
// and UTF-8, and comma-separated records.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/decimal.h"
#include "convert/convert.h"
#include "model/cp437.h"
#include "model/utf8.h"

namespace convert {

namespace {

// The name field has 30 bytes and is zeroed before it is filled, so a cut at 24 also keeps a
// terminating zero after the longest name.
constexpr std::size_t kMaxName = 24;  // what the editor lets one type

using cp437::append_utf8;

// The code point at text[i], moving i past it; -1 (and one byte on) when
// the bytes there are not UTF-8.
long next_code_point(std::string_view text, std::size_t& i) {
  utf8::Step step = utf8::decode(text.substr(i));
  // Moving one byte on keeps the caller's loop from standing still, and decoding starts afresh at
  // the next byte, so a good character right after a stray byte is still read.
  if (step.kind != utf8::Step::kChar) {
    ++i;
    return -1;
  }
  i += step.length;
  return static_cast<long>(step.cp);
}

// A character for a message; a byte that is not UTF-8 as its value.
std::string shown(long cp, unsigned char byte) {
  if (cp < 0) {
    char b[24];
    std::snprintf(b, sizeof b, "byte 0x%02X", byte);
    return b;
  }
  char buf[24];
  std::snprintf(buf, sizeof buf, "U+%04lX", static_cast<unsigned long>(cp));
  std::string s;
  // Characters below 0x20 and DEL are given by number alone, as printed raw they could break up
  // the message. Others appear both ways: é as "é" (U+00E9).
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

// The error flag is set before the limit is looked at, so an error that comes after kMaxNotes
// notes still counts although its text is dropped. more_ counts the dropped notes.
void NoteList::push_back(Note note) {
  if (note.error) any_error_ = true;
  if (kept_.size() < kMaxNotes)
    kept_.push_back(std::move(note));
  else
    ++more_;
}

// The values of Lost serve three purposes that must stay in step: the case here, the index into
// Summary::lost, and the bit number in Entry::lost. Lost::count is the end mark and has no name.
const char* lost_name(Lost kind) {
  switch (kind) {
    case Lost::duplex: return "duplex/offset";
    case Lost::tone: return "tone";
    case Lost::mode: return "mode";
    case Lost::power: return "power";
    case Lost::lockout: return "lockout";
    case Lost::priority: return "priority";
    case Lost::delay: return "delay";
    case Lost::bandwidth: return "bandwidth";
    case Lost::tags: return "tags";
    case Lost::comment: return "comment";
    case Lost::dstar: return "D-STAR calls";
    case Lost::count: break;
  }
  return "";
}

// skipped goes up even when the mode is not listed, so the figures by mode can add up to less than
// the total.
void Summary::skip_mode(const std::string& mode) {
  ++skipped;
  for (auto& [name, n] : modes_skipped)
    if (name == mode) {
      ++n;
      return;
    }
  // A file of a thousand made-up modes is summed up by the first few.
  if (modes_skipped.size() < 20) modes_skipped.emplace_back(mode, 1);
}

// Two skipped DMR and one P25 beside 12 imported channels give "12 channels imported, 3 skipped
// (by mode: 2 DMR, 1 P25)". Kinds of loss with a zero count are left out, and the word "channels"
// follows the first figure alone: "; not kept: tone on 2 channels, mode on 1".
std::string summary_line(const Summary& summary) {
  auto channels = [](int n) { return std::to_string(n) + (n == 1 ? " channel" : " channels"); };
  std::string s = channels(summary.imported) + " imported, " + std::to_string(summary.skipped) + " skipped";
  for (std::size_t k = 0; k < summary.modes_skipped.size(); ++k)
    s += (k == 0 ? " (by mode: " : ", ") + std::to_string(summary.modes_skipped[k].second) + " " +
         summary.modes_skipped[k].first + (k + 1 == summary.modes_skipped.size() ? ")" : "");
  if (summary.already > 0) s += ", " + std::to_string(summary.already) + " already in the list";
  bool first = true;
  for (std::size_t k = 0; k < summary.lost.size(); ++k) {
    if (summary.lost[k] == 0) continue;
    s += first ? "; not kept: " : ", ";
    s += lost_name(static_cast<Lost>(k));
    s += " on " + (first ? channels(summary.lost[k]) : std::to_string(summary.lost[k]));
    first = false;
  }
  return s;
}

// Settles how entries will find their channels. Sorting by tag gives way to a bank, a renumbering
// or a merge. For a merge the existing channels must already be in in.table, since they are read
// here. In line_of_, 0 marks a free channel, -1 one that was there before, and a positive number
// the source line that filled it.
Placer::Placer(const ImportOptions& options, Imported& in, bool by_tag)
    : options_(options), in_(in), by_tag_(by_tag && options.bank == 0 && !options.renumber && !options.merge) {
  // Bank 3 starts at 40 * 2 + 1 = 81; without a bank, filling starts at channel 1.
  next_ = options_.bank > 0 ? model::kBankChannels * (options_.bank - 1) + 1 : 1;
  holding_ = options_.bank > 0 && !options_.renumber && !options_.merge;
  if (options_.merge) {
    for (int n = 1; n <= model::kChannels; ++n) {
      const CHANNEL& ch = in_.table[static_cast<std::size_t>(n)];
      if (ch.freq != 0) known_.push_back(to_100hz(ch.freq));
      // A channel with a description or a frequency is the user's.
      if (ch.freq != 0 || ch.name[0] != '\0') line_of_[static_cast<std::size_t>(n)] = -1;
    }
  }
}

// Frequencies are compared in whole units of 100 Hz, so two floats that differ by less than the
// rounding still count as the same one.
void Placer::merge(const Entry& entry) {
  const std::int64_t units = to_100hz(entry.ch.freq);
  if (std::find(known_.begin(), known_.end(), units) != known_.end()) {
    ++in_.summary.already;
    return;
  }
  const int first = options_.bank > 0 ? model::kBankChannels * (options_.bank - 1) + 1 : 1;
  const int last = options_.bank > 0 ? model::kBankChannels * options_.bank : model::kChannels;
  while (next_ <= last && line_of_[static_cast<std::size_t>(next_)] != 0) ++next_;
  // Channels never become free again during an import, so next_ moves forward only, and once it is
  // past the last channel each further new frequency ends here.
  if (next_ < first || next_ > last) {
    skip(entry, options_.bank > 0 ? "bank " + std::to_string(options_.bank) + " has no free channel left"
                                  : std::string("the list has no free channel left"));
    return;
  }
  // From here on a repeat of this frequency within the source itself also counts as already in the
  // list.
  known_.push_back(units);
  put(entry, next_++);
}

// The shared last step of every placement, keeping table, line_of_ and the summary in agreement.
// It overwrites without asking, so the caller must have made sure that the channel is in range and
// free.
void Placer::put(const Entry& entry, int channel) {
  in_.table[static_cast<std::size_t>(channel)] = entry.ch;
  line_of_[static_cast<std::size_t>(channel)] = entry.line;
  ++in_.summary.imported;
  // Bit k of entry.lost stands for kind k: a value of 6 has bits 1 and 2 set and adds one each to
  // tone and mode.
  for (std::size_t k = 0; k < in_.summary.lost.size(); ++k)
    if (entry.lost & (1u << k)) ++in_.summary.lost[k];
}

// Searches from the bank's first channel each time, bank 10 being 361 to 400. The answer 0 means
// full, which is unambiguous as channels count from 1. bank must be 1 to 10.
int Placer::free_in_bank(int bank) {
  for (int n = model::kBankChannels * (bank - 1) + 1; n <= model::kBankChannels * bank; ++n)
    if (line_of_[static_cast<std::size_t>(n)] == 0) return n;
  return 0;
}

// The note is not marked as an error, so a skipped entry leaves the rest of the import valid.
void Placer::skip(const Entry& entry, const std::string& why) {
  in_.notes.push_back({entry.line, false, why + ": skipped"});
  ++in_.summary.skipped;
}

// Ignores the entry's own number. It need not consult line_of_, because in the modes that come
// here nothing but pack itself has filled channels from next_ on. For bank 2 it fills 41 to 80; at
// 81 the remaining entries are skipped.
void Placer::pack(const Entry& entry) {
  const int last = options_.bank > 0 ? model::kBankChannels * options_.bank : model::kChannels;
  if (next_ > last) {
    skip(entry, options_.bank > 0 ? "bank " + std::to_string(options_.bank) + " holds 40 channels"
                                  : std::string("more than 400 channels"));
    return;
  }
  put(entry, next_++);
}

// With a bank given, the file's own numbers are kept when every channel it
// numbers fits the bank: all of them in the bank's own channels (a bank's
// export read back), or all in 1 to 40.  Until that is known (a bank holds
// at most 40, so at most 40 wait) the entries are held; the first that does
// not fit sends them all to be packed in the file's order.
void Placer::hold(Entry entry) {
  // With bank 2, channels 41 and 42 are both own, and 1 and 2 are both low. 41 followed by 5 is
  // neither all own nor all low, so both are packed, into 41 and 42. An entry without a number (0
  // or less) or with a repeated one also ends the holding.
  const int first = model::kBankChannels * (options_.bank - 1) + 1;
  const int c = entry.channel;
  const bool own = c >= first && c < first + model::kBankChannels;
  const bool low = c >= 1 && c <= model::kBankChannels;
  bool repeated = false;
  for (const Entry& e : held_) repeated = repeated || e.channel == c;
  if ((own || low) && !repeated && held_.size() < static_cast<std::size_t>(model::kBankChannels)) {
    all_own_ = all_own_ && own;
    all_low_ = all_low_ && low;
    if (all_own_ || all_low_) {
      held_.push_back(std::move(entry));
      return;
    }
  }
  // The held entries go first and the new one last, which preserves the file's order. With
  // holding_ off, add sends later entries straight to pack.
  holding_ = false;
  for (const Entry& e : held_) pack(e);
  held_.clear();
  pack(entry);
}

// Runs ahead of every way of placing, so no entry takes a channel with a frequency that the
// exports would refuse. The message shows the value as held, not rounded, so one just outside the
// limit does not look valid.
bool Placer::check_range(const Entry& entry) {
  if (exportable(entry.ch.freq)) return true;
  skip(entry, "Frequency " + exact_mhz(entry.ch.freq) + " MHz is outside 0.1 MHz to 10 GHz");
  return false;
}

// The order of the tests is the precedence: merge, then holding for a bank, then packing, then
// tags, and last the entry's own number. A merge with a bank therefore never holds, and a
// renumbering within a bank packs from the first entry.
void Placer::add(Entry entry) {
  if (!check_range(entry)) return;
  if (options_.merge) {
    merge(entry);
    return;
  }
  if (holding_) {
    hold(std::move(entry));
    return;
  }
  if (options_.bank > 0 || options_.renumber) {
    pack(entry);
    return;
  }
  if (by_tag_) {
    if (entry.bank > 0) {
      const int n = free_in_bank(entry.bank);
      if (n > 0)
        put(entry, n);
      else
        skip(entry, "bank " + std::to_string(entry.bank) + " holds 40 channels");
      return;
    }
    // Untagged bookmarks wait for the channels the tagged ones leave; more
    // than the table holds could never be placed.
    if (waiting_.size() >= static_cast<std::size_t>(model::kChannels)) {
      skip(entry, "more than 400 bookmarks");
      return;
    }
    waiting_.push_back(std::move(entry));
    return;
  }
  // An entry without a channel carries the reason in why, and that becomes the note.
  if (entry.channel <= 0) {
    skip(entry, entry.why);
    return;
  }
  // Two rows for one channel are an error, not a skip, as nothing tells which is meant; the first
  // stays in the table. The number indexes line_of_ directly, so it must not exceed kChannels.
  const int before = line_of_[static_cast<std::size_t>(entry.channel)];
  if (before != 0) {
    in_.notes.push_back({entry.line, true,
                         entry.label + " is given twice, on lines " + std::to_string(before) + " and " +
                             std::to_string(entry.line)});
    return;
  }
  put(entry, entry.channel);
}

// Has to run after the last add: held and waiting entries are neither in the table nor in the
// summary before it.
void Placer::finish() {
  if (holding_) {
    const int base = model::kBankChannels * (options_.bank - 1);
    // Own numbers are used as they are; low ones are moved into the bank, so channel 5 for bank 3
    // lands on 80 + 5 = 85.
    for (const Entry& e : held_) put(e, all_own_ ? e.channel : base + e.channel);
    held_.clear();
    holding_ = false;
  }
  // n is not reset between entries, because put has marked the channel it filled and those below
  // are taken. Untagged entries thus fill the gaps from channel 1 up, in the file's order.
  int n = 1;
  for (const Entry& e : waiting_) {
    while (n <= model::kChannels && line_of_[static_cast<std::size_t>(n)] != 0) ++n;
    if (n > model::kChannels) {
      skip(e, "more than 400 bookmarks");
      continue;
    }
    put(e, n);
  }
  waiting_.clear();
}

// Names must match exactly, in lower case. format is left untouched when the name is unknown.
bool parse_format(std::string_view name, Format& format) {
  if (name == "chirp") {
    format = Format::chirp;
  } else if (name == "gqrx") {
    format = Format::gqrx;
  } else if (name == "bc125at") {
    format = Format::bc125at;
  } else if (name == "radioreference" || name == "rr") {
    format = Format::radioreference;
  } else {
    return false;
  }
  return true;
}

Exported export_table(Format format, const Table& table, int bank) {
  switch (format) {
    case Format::chirp:
      return export_chirp(table, bank);
    case Format::gqrx:
      return export_gqrx(table, bank);
    case Format::bc125at:
      return export_bc125at(table, bank);
    case Format::radioreference:
      break;  // read only: the command refuses it first
  }
  return {};
}

namespace {

// The wide encodings a spreadsheet or an editor may save in, by their
// byte-order mark or by the NULs of their first characters: "UTF-32",
// "UTF-16", or nullptr for neither.
const char* wide_encoding(std::string_view bytes) {
  using namespace std::string_view_literals;
  auto at = [&](std::size_t k) { return k < bytes.size() ? bytes[k] : '\x01'; };
  // The four-byte marks must be tested first, since the little-endian UTF-32 mark begins with the
  // UTF-16 one. The sv suffix keeps the NULs: as plain C strings these literals would end at their
  // first NUL.
  if (bytes.substr(0, 4) == "\xFF\xFE\0\0"sv || bytes.substr(0, 4) == "\0\0\xFE\xFF"sv) return "UTF-32";
  // "L" is 4C 00 00 00 in little-endian UTF-32 and 00 00 00 4C in big-endian.
  if (bytes.size() >= 8 && ((at(0) != 0 && at(1) == 0 && at(2) == 0 && at(3) == 0) ||
                            (at(0) == 0 && at(1) == 0 && at(2) == 0 && at(3) != 0)))
    return "UTF-32";
  if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") return "UTF-16";
  // "Lo" is 4C 00 6F 00 or 00 4C 00 6F here. Little-endian UTF-32 text has the same NULs at bytes
  // 1 and 3, so this test relies on the UTF-32 one having come before.
  if (bytes.size() >= 4 &&
      ((at(0) != 0 && at(1) == 0 && at(3) == 0) || (at(0) == 0 && at(2) == 0 && at(1) != 0)))
    return "UTF-16";
  return nullptr;
}

}  // namespace

// Prepares the table, lets the format's reader pass its entries to a Placer, and then checks that
// something came of it. A base is taken over for a merge or a bank; otherwise the table starts out
// new.
Imported import_bytes(Format format, std::string_view bytes, const ImportOptions& options, const Table* base) {
  Imported in;
  if (base && options.merge) {
    in.table = *base;
  } else if (base && options.bank > 0) {
    // The bank is emptied so that no old channel is left behind where the source has fewer than
    // 40. A merge takes the branch above even with a bank given, as it must see which of the
    // bank's channels are taken.
    in.table = *base;
    for (int n = model::kBankChannels * (options.bank - 1) + 1; n <= model::kBankChannels * options.bank; ++n)
      in.table[static_cast<std::size_t>(n)] = CHANNEL{};
  }
  if (const char* wide = wide_encoding(bytes)) {
    in.notes.push_back({1, true, std::string(wide) + " is not supported; save the file as UTF-8"});
    return in;
  }
  // Made after the table is set up, because the constructor reads the channels already there.
  Placer placer(options, in, format == Format::gqrx);
  switch (format) {
    case Format::chirp:
      read_chirp(bytes, options.lossy, in, placer);
      break;
    case Format::gqrx:
      read_gqrx(bytes, options.lossy, in, placer);
      break;
    case Format::bc125at:
      read_bc125at(bytes, options.lossy, in, placer);
      break;
    case Format::radioreference:
      read_radioreference(bytes, options, in, placer);
      break;
  }
  placer.finish();
  // This has to follow finish, which may be what places the first channel. A merge that finds
  // every frequency present already imports nothing and is still a success.
  if (!in.failed() && in.summary.imported == 0 && in.summary.already == 0)
    in.notes.push_back({0, true, "no channels found"});
  return in;
}

Imported import_bytes(Format format, std::string_view bytes, bool lossy) {
  ImportOptions options;
  options.lossy = lossy;
  return import_bytes(format, bytes, options);
}

Imported import_gqrx(std::string_view bytes, bool lossy) { return import_bytes(Format::gqrx, bytes, lossy); }

OnStep on_step(std::int64_t units) {
  // Callers pass what an export writes; anything else is kept from
  // overflowing the Hz figure and given back as it is.
  if (units < 0 || units >= kExportHighest) return {units < 0 ? 0 : kExportHighest * 100, "5.00"};
  const std::int64_t hz = units * 100;
  // Multiples of 2.5 kHz are exact in units of 100 Hz, so the frequency stays as it is and just
  // the step is chosen.
  if (units % 25 == 0) {
    // CHIRP's own order: 5 kHz, then 12.5 kHz, then 2.5 kHz.
    if (units % 50 == 0) return {hz, "5.00"};
    if (units % 125 == 0) return {hz, "12.50"};
    return {hz, "2.50"};
  }
  // Odd multiples of 6.25 kHz end in 50 Hz, which the units cannot hold, so the nearest multiple
  // is restored. 145.00625 MHz may arrive as 1450063 units, or 145006300 Hz; the nearest multiple
  // is 145006250, 50 Hz away, and is taken.
  const std::int64_t point625 = (hz + 3125) / 6250 * 6250;
  if (std::llabs(point625 - hz) <= 50) return {point625, "6.25"};
  // The 8.33 kHz channels of each 25 kHz: +8333 and +16667 Hz (the +0 one
  // is on the 2.5 kHz grid).  Today's CHIRP takes 8330, 8333, 16660 or
  // 16666 Hz as the rest modulo 25 kHz, older ones (Debian's) only 8330
  // and 16660: those two every CHIRP takes.
  const std::int64_t base = hz / 25000 * 25000;
  // 118.0083 MHz is 118008300 Hz with base 118000000. It lies 33 Hz from +8333 and becomes
  // 118008330.
  if (std::llabs(base + 8333 - hz) <= 50) return {base + 8330, "8.33"};
  if (std::llabs(base + 16667 - hz) <= 50) return {base + 16660, "8.33"};
  return {hz, "5.00"};
}

// Takes Hz, not units of 100 Hz, and both ranges include their ends.
bool am_band(std::int64_t hz) {
  return (hz >= 108000000 && hz <= 137000000) || (hz >= 26965000 && hz <= 27405000);
}

// The limits apply after rounding to 100 Hz, and the upper one is exclusive, so a value just below
// it that rounds up to it is refused. NaN fails the test for more than 0.
bool exportable(float mhz) {
  const std::int64_t units = to_100hz(mhz);
  return mhz > 0 && units >= kExportLowest && units < kExportHighest;
}

bool export_units(int n, const CHANNEL& ch, NoteList& notes, std::int64_t& units) {
  if (!exportable(ch.freq)) {
    notes.push_back({2 * n - 1, false,
                     "channel " + std::to_string(n) + ": " + exact_mhz(ch.freq) +
                         " MHz is outside 0.1 MHz to 10 GHz: not exported"});
    return false;
  }
  units = to_100hz(ch.freq);
  return true;
}

// Keeps the figure within nine characters where it can: 1300.0000 just fits, 10000.0000 becomes
// 10000, and a whole number still too long turns to the form 1.00e+10. snprintf takes its decimal
// mark from the locale, hence the scope.
std::string shown_mhz(float mhz) {
  decimal::CLocaleScope c_numbers;
  const double f = static_cast<double>(mhz);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", f);
  if (std::strlen(buf) > 9) std::snprintf(buf, sizeof buf, "%.0f", f);
  if (std::strlen(buf) > 9) std::snprintf(buf, sizeof buf, "%.2e", f);
  return buf;
}

std::string exact_mhz(float mhz) {
  // The shortest figure that reads back as the same value: what the user
  // typed, as near as single precision holds it.
  char buf[64];
  // For 146.52 held as a float this gives 146.52, where six fixed decimals would give 146.520004.
  // to_chars writes no terminating zero, so the string is built up to r.ptr.
  const auto r = std::to_chars(buf, buf + sizeof buf, mhz);
  return std::string(buf, r.ptr);
}

// Works on bytes: a tab becomes \x09, while those from 0x80 up pass unchanged, so UTF-8 characters
// stay whole.
std::string printable(std::string_view text) {
  std::string out;
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", b);
      out += buf;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::int64_t to_100hz(float mhz) {
  // No frequency is near the ends of the range; a damaged file's may be.
  constexpr double kLimit = 9.0e18;
  double units = static_cast<double>(mhz) * 10000.0;
  // Written as a negated comparison so that NaN, for which every comparison is false, is caught
  // here as well. llround has no defined result for values it cannot represent.
  if (!(units < kLimit)) return static_cast<std::int64_t>(kLimit);
  if (!(units > -kLimit)) return -static_cast<std::int64_t>(kLimit);
  return std::llround(units);
}

std::string mhz_text(std::int64_t units, int decimals) {
  bool negative = units < 0;
  // Adding 1 before the negation and again after it keeps the lowest int64 value from overflowing.
  // For -5 it is 4 + 1 = 5, printed as -0.0005.
  std::uint64_t u = negative ? static_cast<std::uint64_t>(-(units + 1)) + 1 : static_cast<std::uint64_t>(units);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s%llu.%04llu", negative ? "-" : "", static_cast<unsigned long long>(u / 10000),
                static_cast<unsigned long long>(u % 10000));
  std::string s = buf;
  // Four decimals are the least that comes out, whatever is asked; 1465200 units with 6 decimals
  // give 146.520000.
  for (int d = 4; d < decimals; ++d) s.push_back('0');
  return s;
}

// Digits and at most one dot are accepted, so "-1", "1e5" and "146,52" are refused while ".5" and
// "5." pass. A row of digits too long for a float ends at the isfinite test. mhz changes on
// success alone.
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
  // The bound of 30 matters for a name that fills its field and has no terminating zero.
  for (std::size_t i = 0; i < 30 && name[i] != '\0'; ++i) {
    auto b = static_cast<unsigned char>(name[i]);
    // Byte 255 shows as a blank; as a no-break space it comes back as itself.
    append_utf8(out, b == 255 ? U'\u00A0' : cp437::kGlyph[b]);
  }
  return out;
}

// Counts the bytes that are not continuation bytes, so é (C3 A9) is one. It does not check that
// the text is valid.
std::size_t utf8_length(std::string_view text) {
  std::size_t n = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// Without force the first unusable character is an error and leaves the name holding what came
// before it. With force each one gets a note and a "?".
void name_from_utf8(std::string_view text, int line, bool force, NoteList& notes, char (&name)[30]) {
  std::memset(name, 0, sizeof name);
  std::size_t kept = 0;
  std::size_t chars = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto first = static_cast<unsigned char>(text[i]);
    long cp = next_code_point(text, i);
    ++chars;
    int byte = cp < 0 ? -1 : cp437::from_unicode(static_cast<char32_t>(cp));
    // Zero is refused along with a negative result because a zero byte would end the name early.
    if (byte <= 0) {
      const std::string what = cp < 0 ? shown(cp, first) + ", which is not UTF-8"
                                      : shown(cp, first) + ", which code page 437 lacks";
      if (!force) {
        notes.push_back({line, true, "the name has " + what + " (--lossy puts \"?\")"});
        return;
      }
      notes.push_back({line, false, "the name has " + what + ": \"?\" in its place"});
      byte = '?';
    }
    // The loop runs on past 24 characters, so that the note can give the full length and unusable
    // characters in the cut part are still reported.
    if (kept < kMaxName) name[kept++] = static_cast<char>(byte);
  }
  if (chars > kMaxName)
    notes.push_back({line, false, "the name has " + std::to_string(chars) + " characters: cut to 24"});
}

// Hands over each record as soon as it is read, so those before an unclosed quote have already
// reached the callback when the error is noted. One Record is reused throughout: a callback that
// wants to keep it must copy it.
void read_csv(std::string_view bytes, NoteList& notes, const std::function<void(const Record&)>& each) {
  std::size_t i = 0;
  int line = 1;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
  const std::size_t n = bytes.size();
  auto line_end = [&](std::size_t k) { return bytes[k] == '\n' || bytes[k] == '\r'; };
  auto skip_line_end = [&]() {
    // CR LF counts as one line end, as do a lone LF and a lone CR.
    if (bytes[i] == '\r' && i + 1 < n && bytes[i + 1] == '\n') ++i;
    ++i;
    ++line;
  };
  Record rec;
  while (i < n) {
    // Empty lines and comments.
    if (line_end(i)) {
      skip_line_end();
      continue;
    }
    // A comment is recognised at the start of a record only. A first field written as "#1" in
    // quotes is data, since the record then begins with the quote.
    if (bytes[i] == '#') {
      while (i < n && !line_end(i)) ++i;
      if (i < n) skip_line_end();
      continue;
    }
    rec.line = line;
    rec.fields.clear();
    rec.count = 0;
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
            // Whatever stands between the closing quote and the next comma is joined to the field:
            // "ab"c reads as abc.
            ++i;
            closed = true;
            break;
          }
          // Inside quotes a line end is part of the field but must still be counted. For CR LF the
          // count goes up at the LF, not twice.
          if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 >= n || bytes[i + 1] != '\n'))) ++line;
          field.push_back(bytes[i++]);
        }
        if (!closed) {
          notes.push_back({opened, true, "a quoted field has no closing quote"});
          return;
        }
      }
      while (i < n && bytes[i] != ',' && !line_end(i)) field.push_back(bytes[i++]);
      // Fields beyond kMaxFields are dropped while count goes on, so count can exceed
      // fields.size().
      if (rec.fields.size() < Record::kMaxFields) rec.fields.push_back(std::move(field));
      ++rec.count;
      field.clear();
      if (i < n && bytes[i] == ',') {
        // The loop runs again even at the end of the input, so a trailing comma adds an empty last
        // field: "a," has two.
        ++i;
        continue;
      }
      if (i < n) skip_line_end();
      break;
    }
    each(rec);
  }
}

// Quotes are added just where a comma, quote or line end needs them, with inner quotes doubled:
// a"b,c becomes "a""b,c".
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

// max_length includes a minus sign but not the blanks around the number. It is also what keeps
// stoll from throwing on overflow, so it must stay at 18 or less. A lone "-" is refused, and value
// is set on success alone.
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
