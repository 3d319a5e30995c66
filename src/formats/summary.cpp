/*
 * Tallies rows skipped by mode and turns an import's counters into one line of text. The lost
 * counters are indexed by Lost, so summary_line casts each index back to name its kind.
 */
#include "formats/summary.h"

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
  // Counts even when the list below has no room for a new mode, so the bracketed counts can add up
  // to less.
  ++skipped;
  for (auto& [name, n] : modes_skipped)
    if (name == mode) {
      ++n;
      return;
    }
  // A file of a thousand made-up modes is summed up by the first few.
  if (modes_skipped.size() < 20) modes_skipped.emplace_back(mode, 1);
}

std::string summary_line(const Summary& summary) {
  auto channels = [](int n) { return std::to_string(n) + (n == 1 ? " channel" : " channels"); };
  std::string s = channels(summary.imported) + " imported, " + std::to_string(summary.skipped) + " skipped";
  // With a single mode, k = 0 is both first and last, so one pass opens and closes the bracket.
  for (std::size_t k = 0; k < summary.modes_skipped.size(); ++k)
    s += (k == 0 ? " (by mode: " : ", ") + std::to_string(summary.modes_skipped[k].second) + " " +
         summary.modes_skipped[k].first + (k + 1 == summary.modes_skipped.size() ? ")" : "");
  if (summary.already > 0) s += ", " + std::to_string(summary.already) + " already in the list";
  // Kinds with a zero count are passed over, so this flag, not k == 0, tells which one opens the
  // list.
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

}  // namespace formats
