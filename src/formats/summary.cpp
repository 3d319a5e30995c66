/*
 * Tallies what an import leaves out and words the tallies as one line. skip_mode and skip_for_room
 * raise skipped together with their own count; a reader may also raise skipped alone, as
 * read_sdrpp does, so the counts in the brackets can add up to less than the total. summary_line
 * only reads the tallies.
 */
#include "formats/summary.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace formats {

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

void Summary::skip_mode(const std::string& mode) {
  ++skipped;
  // One mode in any case ("P25" and "p25"), named as first seen.
  auto same = [&](const std::string& name) {
    // The sizes are compared first because std::equal reads as many characters of mode as name
    // has.
    return name.size() == mode.size() && std::equal(name.begin(), name.end(), mode.begin(), [](char a, char b) {
             return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
           });
  };
  // A mode already listed goes on counting when the list is full; a new one past the twentieth
  // shows in the total alone.
  for (auto& [name, n] : modes_skipped)
    if (same(name)) {
      ++n;
      return;
    }
  // A file of a thousand made-up modes is summed up by the first few.
  if (modes_skipped.size() < 20) modes_skipped.emplace_back(mode, 1);
}

void Summary::skip_for_room(const std::string& why) {
  ++skipped;
  // Only the first reason is kept; later skips are counted under it, even if theirs differs.
  if (no_room++ == 0) no_room_why = why;
}

std::string summary_line(const Summary& summary) {
  auto channels = [](int n) { return std::to_string(n) + (n == 1 ? " channel" : " channels"); };
  std::string s = channels(summary.imported) + " imported, " + std::to_string(summary.skipped) + " skipped";
  std::string within;  // what stands in the skipped count's brackets
  for (std::size_t k = 0; k < summary.modes_skipped.size(); ++k)
    within += (k == 0 ? "by mode: " : ", ") + std::to_string(summary.modes_skipped[k].second) + " " +
              summary.modes_skipped[k].first;
  // Every skip was for room, so the reason needs no count of its own. skip_mode raises skipped
  // without no_room, so no mode it counted is dropped here.
  if (summary.no_room > 0 && summary.no_room == summary.skipped) {
    s += ": " + summary.no_room_why;
  } else {
    if (summary.no_room > 0)
      within += (within.empty() ? "" : "; ") + std::to_string(summary.no_room) + ": " + summary.no_room_why;
    if (!within.empty()) s += " (" + within + ")";
  }
  if (summary.already > 0) s += ", " + std::to_string(summary.already) + " already in the list";
  bool first = true;
  // k is the kind's value in Lost, so the kinds come out in the enum's order.
  for (std::size_t k = 0; k < summary.lost.size(); ++k) {
    if (summary.lost[k] == 0) continue;
    s += first ? "; not kept: " : ", ";
    s += lost_name(static_cast<Lost>(k));
    s += " on " + (first ? channels(summary.lost[k]) : std::to_string(summary.lost[k]));
    first = false;
  }
  return s;
}

}  // namespace formats
