/*
 * Turns the table's channels into bookmarks bank by bank, and ties bank numbers to the names of
 * groups and lists. all_bookmarks runs bank_bookmarks for each chosen bank; a writer then takes
 * the banks from banks_in_name_order and looks up each one's bookmarks by number. bank_of_name
 * goes the other way, for reading and merging a file.
 */
#include "formats/sdr.h"

#include <algorithm>
#include <set>

#include "formats/csv.h"
#include "formats/fieldmap.h"
#include "formats/frequency.h"
#include "formats/names.h"

namespace formats {

std::vector<SdrBookmark> bank_bookmarks(const ChannelArray& table, int b, NoteList& notes, const char* file) {
  std::vector<SdrBookmark> out;
  for_each_exported(table, b, notes, [&](int n, const CHANNEL& ch, const OnStep& f) {
    const std::string unkept = unkept_fields(ch.fields, {true, false, false, false});
    if (!unkept.empty())
      notes.push_back({2 * n - 1, false, "channel " + std::to_string(n) + ": " + file + " has no place for " + unkept});
    SdrBookmark m;
    m.channel = n;
    m.hz = f.hz;
    m.name = name_to_utf8(ch.name);
    // The channel's own modulation where it has one (FM and NFM both
    // narrow FM), else the band's.
    m.am = chirp_mode(ch.fields.modulation, m.hz) == "AM";
    out.push_back(std::move(m));
  });
  return out;
}

std::vector<std::vector<SdrBookmark>> all_bookmarks(const ChannelArray& table, int bank, NoteList& notes,
                                                    const char* file) {
  // One slot more than there are banks, so that bank b stands at out[b]; slot 0 stays empty, and
  // so does a bank not asked for.
  std::vector<std::vector<SdrBookmark>> out(model::kBanks + 1);
  for (int b = 1; b <= model::kBanks; ++b)
    if (bank == 0 || b == bank) out[static_cast<std::size_t>(b)] = bank_bookmarks(table, b, notes, file);
  return out;
}

void make_names_unique(std::vector<SdrBookmark>& list) {
  // The original names are gathered first, so that no number takes the name of a later bookmark:
  // "A", "A", "A (2)" become "A", "A (3)", "A (2)".
  std::set<std::string> all;
  for (const SdrBookmark& m : list) all.insert(m.name);
  std::set<std::string> given;
  for (SdrBookmark& m : list) {
    if (given.insert(m.name).second) continue;
    for (int k = 2;; ++k) {
      std::string candidate = m.name + " (" + std::to_string(k) + ")";
      if (all.count(candidate) || given.count(candidate)) continue;
      m.name = candidate;
      given.insert(candidate);
      break;
    }
  }
}

int bank_of_name(std::string_view name) {
  std::int64_t b = 0;
  // The length is tested before name[5] is read, as "Bank " alone has no sixth character.
  if (name.substr(0, 5) != "Bank " || name.size() < 6 || name[5] == ' ' || !parse_whole(name.substr(5), 2, false, b) ||
      b < 1 || b > model::kBanks)
    return 0;
  // "Bank 01" is another name.
  return bank_name(static_cast<int>(b)) == name ? static_cast<int>(b) : 0;
}

std::vector<int> banks_in_name_order(int bank) {
  std::vector<int> banks;
  for (int b = 1; b <= model::kBanks; ++b)
    if (bank == 0 || b == bank) banks.push_back(b);
  std::sort(banks.begin(), banks.end(), [](int a, int b) { return bank_name(a) < bank_name(b); });
  return banks;
}

}  // namespace formats
