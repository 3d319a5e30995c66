// What would not come through another program's file unchanged.
#include <cstdio>
#include <cstring>
#include <map>

#include "formats/bc125at.h"
#include "formats/check.h"
#include "formats/csv.h"
#include "formats/fieldmap.h"
#include "formats/formats.h"
#include "formats/frequency.h"
#include "formats/names.h"
#include "formats/sdr.h"

namespace formats {

namespace {

constexpr std::int64_t kLowest = 25 * 10000;     // 25 MHz in 100 Hz
constexpr std::int64_t kHighest = 1300 * 10000;  // 1300 MHz

std::string quoted(const CHANNEL& ch) {
  // Appended piece by piece: "\"" + std::string draws a false -Wrestrict
  // from g++ 12 at -O2.
  std::string out(1, '"');
  out += name_to_utf8(ch.name);
  out += '"';
  return out;
}

// {3, 7, 9} gives "3, 7 and 9"; two channels give "3 and 7".
std::string channel_list(const std::vector<int>& ns) {
  std::string s;
  for (std::size_t k = 0; k < ns.size(); ++k) {
    if (k > 0) s += (k + 1 == ns.size()) ? " and " : ", ";
    s += std::to_string(ns[k]);
  }
  return s;
}

// For the BC125AT one comparison with the name as held covers every change. Otherwise each kind of
// change has its own test, so one name can add several lines.
void check_name(int n, const CHANNEL& ch, Target target, std::vector<std::string>& out) {
  const std::string who = "channel " + std::to_string(n) + ": ";
  const std::size_t len = strnlen(ch.name, sizeof ch.name);
  if (target == Target::bc125at) {
    const std::string held = bc125at_name(ch.name);
    if (held != ch.name) out.push_back(who + quoted(ch) + " becomes \"" + held + "\" on the BC125AT");
    return;
  }
  if (len > 16) out.push_back(who + quoted(ch) + " has " + std::to_string(len) + " characters; bc125at keeps 16");
  // This also fails for length alone. Testing each character as a name of its own separates the
  // two cases: if none is refused, odd stays empty and nothing is added. A repeated character is
  // listed once.
  if (!scanner_name_ok(ch.name)) {
    std::string odd;
    for (std::size_t k = 0; k < len; ++k) {
      char one[2] = {ch.name[k], 0};
      if (!scanner_name_ok(one) && odd.find(name_to_utf8(one)) == std::string::npos) odd += name_to_utf8(one);
    }
    if (!odd.empty()) out.push_back(who + quoted(ch) + " has characters bc125at replaces: " + odd);
  }
  if (std::strchr(ch.name, ';')) out.push_back(who + quoted(ch) + " has \";\", which gqrx gets as \",\"");
  // The length test comes first because an empty name has no last character to look at.
  if (len > 0 && (ch.name[0] == ' ' || ch.name[len - 1] == ' '))
    out.push_back(who + quoted(ch) + " begins or ends with a blank, which gqrx drops");
  for (std::size_t k = 0; k < len; ++k) {
    auto c = static_cast<unsigned char>(ch.name[k]);
    if (c < 32 || c == 127) {
      char one[2] = {ch.name[k], 0};
      out.push_back(who + "the name holds control character " + std::to_string(c) +
                    ", which UTF-8 files carry only as its picture " + name_to_utf8(one));
    }
  }
}

}  // namespace

std::vector<std::string> check_table(const ChannelArray& table, Target target) {
  std::vector<std::string> out;
  // Channels are grouped by the one rule of the same frequency: 446.0312
  // and 446.0313 both go out as 446.031250.
  std::map<FrequencyKey, std::vector<int>> by_freq;
  for (int n = 1; n <= model::kChannels; ++n)
    if (table[n].freq > 0) by_freq[frequency_key(table[n].freq)].push_back(n);
  // Groups in the order of their first channel.
  std::map<int, FrequencyKey> groups;
  for (const auto& [key, ns] : by_freq)
    if (ns.size() > 1) groups.emplace(ns.front(), key);
  for (const auto& [first, key] : groups) {
    const std::vector<int>& ns = by_freq[key];
    bool same = true;
    for (int n : ns) same = same && to_100hz(table[n].freq) == to_100hz(table[ns.front()].freq);
    const std::string list = channel_list(ns);
    if (same) {
      out.push_back("channels " + list + " share " + shown_mhz(table[ns.front()].freq) + " MHz");
    } else {
      std::string figures;
      for (int n : ns) figures += std::string(figures.empty() ? "" : ", ") + shown_mhz(table[n].freq);
      out.push_back("channels " + list + " (" + figures + " MHz) are all exported as " + hz_text(key.value) + " MHz");
    }
  }

  // SDR++'s names, where one differs from the channel's.
  std::map<int, std::string> sdrpp_names;
  if (target == Target::sdrpp) {
    for (int b = 1; b <= model::kBanks; ++b) {
      NoteList ignored;
      std::vector<SdrBookmark> list = bank_bookmarks(table, b, ignored);
      std::vector<SdrBookmark> unique = list;
      make_names_unique(unique);
      for (std::size_t k = 0; k < list.size(); ++k)
        if (unique[k].name != list[k].name) sdrpp_names[list[k].channel] = unique[k].name;
    }
  }

  for (int n = 1; n <= model::kChannels; ++n) {
    const CHANNEL& ch = table[n];
    const std::string who = "channel " + std::to_string(n) + ": ";
    if (ch.freq == 0) {
      if (ch.name[0] != '\0') out.push_back(who + quoted(ch) + " has no frequency and is not exported");
      // An upload empties the scanner's channel: nothing holds the fields.
      if (target == Target::bc125at && !ch.fields.is_default())
        out.push_back(who + "its fields (" + unkept_fields(ch.fields, {}) +
                      ") are on a channel without a frequency, "
                      "which the BC125AT holds empty");
      continue;
    }
    const std::int64_t units = to_100hz(ch.freq);
    const bool exported = exportable(ch.freq);
    if (target == Target::cubicsdr || target == Target::sdrpp) {
      if (!exported)
        out.push_back(who + exact_mhz(ch.freq) + " MHz is outside 0.1 to 9999.9999 MHz and is not exported");
      if (target == Target::sdrpp && exported) {
        auto renamed = sdrpp_names.find(n);
        if (renamed != sdrpp_names.end())
          out.push_back(who + quoted(ch) + " becomes \"" + renamed->second + "\" in SDR++ (a name is one bookmark in a list)");
      }
      continue;
    }
    if (target == Target::bc125at) {
      if (!bc125at_receives(units))
        out.push_back(who + shown_mhz(ch.freq) +
                      " MHz is outside the BC125AT's bands (25-54, 108-174, 225-380, 400-512 MHz)" +
                      (exported ? "" : " and is not exported"));
    } else if (units < kLowest || units > kHighest) {
      out.push_back(who + shown_mhz(ch.freq) + " MHz is outside 25 to 1300 MHz" +
                    (exported ? "" : " and is not exported"));
    }
    if (ch.freq > 0) check_name(n, ch, target, out);
  }
  if (target == Target::bc125at)
    for (const PriorityClash& clash : priority_clashes(table)) out.push_back(clash_text(clash));
  return out;
}

}  // namespace formats
