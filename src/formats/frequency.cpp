#include "formats/frequency.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "formats/csv.h"
#include "model/decimal.h"
#include "model/report.h"

namespace formats {

OnStep on_step(std::int64_t units) {
  // Callers pass what an export writes; anything else is kept from
  // overflowing the Hz figure and given back as it is.
  if (units < 0 || units >= kExportHighest) return {units < 0 ? 0 : kExportHighest * 100, "5.00"};
  const std::int64_t hz = units * 100;
  if (units % 25 == 0) {
    // CHIRP's own order: 5 kHz, then 12.5 kHz, then 2.5 kHz.
    if (units % 50 == 0) return {hz, "5.00"};
    if (units % 125 == 0) return {hz, "12.50"};
    return {hz, "2.50"};
  }
  const std::int64_t point625 = (hz + 3125) / 6250 * 6250;
  if (std::llabs(point625 - hz) <= 50) return {point625, "6.25"};
  // The 8.33 kHz channels of each 25 kHz: +8333 and +16667 Hz (the +0 one
  // is on the 2.5 kHz grid).  Today's CHIRP takes 8330, 8333, 16660 or
  // 16666 Hz as the rest modulo 25 kHz, older ones (Debian's) only 8330
  // and 16660: those two every CHIRP takes.
  const std::int64_t base = hz / 25000 * 25000;
  if (std::llabs(base + 8333 - hz) <= 50) return {base + 8330, "8.33"};
  if (std::llabs(base + 16667 - hz) <= 50) return {base + 16660, "8.33"};
  return {hz, "5.00"};
}

bool am_band(std::int64_t hz) {
  return (hz >= 108000000 && hz <= 137000000) || (hz >= 26965000 && hz <= 27405000);
}

bool exportable(float mhz) {
  const std::int64_t units = to_100hz(mhz);
  return mhz > 0 && units >= kExportLowest && units < kExportHighest;
}

bool export_units(int n, const CHANNEL& ch, NoteList& notes, std::int64_t& units) {
  if (!exportable(ch.freq)) {
    notes.push_back({2 * n - 1, false,
                     "channel " + std::to_string(n) + ": " + exact_mhz(ch.freq) +
                         " MHz is outside 0.1 to 9999.9999 MHz: not exported"});
    return false;
  }
  units = to_100hz(ch.freq);
  return true;
}

FrequencyKey frequency_key(float mhz) {
  const std::int64_t units = to_100hz(mhz);
  if (exportable(mhz)) return {true, on_step(units).hz};
  return {false, units};
}

std::string shown_mhz(float mhz) { return exportable(mhz) ? mhz_text(to_100hz(mhz), 4) : report_mhz(mhz); }

std::string exact_mhz(float mhz) {
  // The shortest figure that reads back as the same value: what the user
  // typed, as near as single precision holds it.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, mhz);
  return std::string(buf, r.ptr);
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

std::string hz_text(std::int64_t hz) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%lld.%06lld", static_cast<long long>(hz / 1000000),
                static_cast<long long>(hz % 1000000));
  return buf;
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

}  // namespace formats
