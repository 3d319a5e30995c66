/*
 * Translates modulation and tone between the model's codes and the texts used in files, and words
 * the notes on settings that a target cannot hold. Modulation depends on the frequency in both
 * directions, since automatic stands for AM or FM according to the band. Tone texts are parsed by
 * shape, and the model then decides whether the value has a code. The last two functions work as a
 * pair: one collects the banks with several priority channels, the other turns each into a
 * sentence.
 */
#include "formats/fieldmap.h"

#include <cstdio>
#include <cstring>

#include "formats/csv.h"
#include "formats/frequency.h"
#include "model/fields.h"

namespace formats {

using model::Modulation;

std::string chirp_mode(Modulation m, std::int64_t hz) {
  if (m == Modulation::automatic) return am_band(hz) ? "AM" : "FM";
  return model::modulation_name(m);
}

// Reverses chirp_mode: a mode equal to the band's own becomes automatic, so an exported automatic
// channel comes back as automatic. An explicit AM on an AM band frequency also turns automatic,
// while FM there stays FM.
bool imported_mode(std::string_view mode, std::int64_t hz, Modulation& m) {
  if (!model::parse_modulation(trim(mode), m)) return false;
  if (m != Modulation::automatic && chirp_mode(Modulation::automatic, hz) == model::modulation_name(m))
    m = Modulation::automatic;
  return true;
}

std::string bc125at_tone_text(int code) {
  if (code == model::tone::none) return "none";
  if (code == model::tone::search) return "search";
  if (code == model::tone::no_tone) return "no tone";
  char text[32];
  // The model gives CTCSS tones in tenths of a hertz, so 1148 prints as "114.8 Hz".
  if (int t = model::ctcss_tenths(code)) {
    std::snprintf(text, sizeof text, "%d.%d Hz", t / 10, t % 10);
    return text;
  }
  if (int n = model::dcs_number(code)) {
    std::snprintf(text, sizeof text, "DCS %03d", n);
    return text;
  }
  return std::to_string(code);
}

namespace {

// The text after an optional word at its start (any case) and the blanks
// after that word.
std::string after_word(const std::string& text, const char* word) {
  // Only the text is put in upper case, so word must already be in capitals.
  const std::size_t n = std::strlen(word);
  if (text.size() >= n && upper(text.substr(0, n)) == word) return trim(text.substr(n));
  return text;
}

bool all_digits(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

}  // namespace

int bc125at_tone_code(std::string_view text) {
  const std::string t = trim(text);
  const std::string u = upper(t);
  if (u.empty() || u == "NONE" || u == "ALL") return model::tone::none;
  if (u == "SEARCH") return model::tone::search;
  if (u == "NO TONE" || u == "NOTONE") return model::tone::no_tone;
  // A CTCSS tone as bc125csv takes it: "114.8", "114.8Hz", "CTCSS 114.8 Hz".
  std::string ctcss = after_word(t, "CTCSS");
  if (ctcss.size() > 2 && upper(ctcss.substr(ctcss.size() - 2)) == "HZ")
    ctcss = trim(ctcss.substr(0, ctcss.size() - 2));
  // Exactly one decimal is accepted: "114.8" has its dot at 3 and size 5, giving 114 * 10 + 8 =
  // 1148, while "114.80" is refused. The digit checks come before std::stoi, which would throw on
  // text without a number.
  const std::size_t dot = ctcss.find('.');
  if (dot != std::string::npos && dot >= 2 && dot <= 3 && ctcss.size() == dot + 2 && all_digits(ctcss.substr(0, dot)) &&
      all_digits(ctcss.substr(dot + 1)))
    return model::ctcss_code(std::stoi(ctcss.substr(0, dot)) * 10 + (ctcss[dot + 1] - '0'));
  // A DCS code: "26", "026", "DCS026", "DCS 026".
  const std::string dcs = after_word(t, "DCS");
  // std::stoi reads base ten, so the leading zero of "026" is harmless and gives 26.
  if (dcs.size() >= 2 && dcs.size() <= 3 && all_digits(dcs)) return model::dcs_code(std::stoi(dcs));
  return -1;
}

std::string shown_tone(int code) {
  if (model::ctcss_tenths(code)) return "CTCSS " + model::tone_text(code);
  if (int n = model::dcs_number(code)) {
    char text[32];
    std::snprintf(text, sizeof text, "DCS %03d", n);
    return text;
  }
  return bc125at_tone_text(code);
}

std::string unkept_fields(const model::Fields& f, Keeps keeps) {
  const model::Fields none;
  std::string out;
  auto add = [&](const std::string& what) { out += (out.empty() ? "" : ", ") + what; };
  if (!keeps.mode && f.modulation != none.modulation) add(std::string("mode ") + model::modulation_name(f.modulation));
  // Search and no tone are neither CTCSS nor DCS, so they are reported even when the target keeps
  // tones.
  const bool tone_kept = keeps.tone && (model::ctcss_tenths(f.tone) || model::dcs_number(f.tone));
  if (f.tone != none.tone && !tone_kept) add("tone " + shown_tone(f.tone));
  if (!keeps.delay && f.delay != none.delay) add("delay " + std::to_string(f.delay));
  if (f.lockout && !keeps.skip) add("lockout");
  // Lockout and priority share one skip column and lockout wins there, so priority is lost when
  // both are set.
  if (f.priority && (!keeps.skip || f.lockout)) add("priority");
  return out;
}

std::vector<PriorityClash> priority_clashes(const ChannelArray& table) {
  std::vector<PriorityClash> out;
  for (int b = 1; b <= model::kBanks; ++b) {
    PriorityClash c;
    c.bank = b;
    const int first = model::first_of_bank1(b);
    for (int n = first; n < first + model::kBankChannels; ++n)
      if (table[static_cast<std::size_t>(n)].freq != 0 && table[static_cast<std::size_t>(n)].fields.priority)
        c.channels.push_back(n);
    if (c.channels.size() > 1) out.push_back(c);
  }
  return out;
}

// Needs a clash with at least one channel, because front() is read. Channels 3, 7 and 12 are
// listed as "3, 7 and 12", and the first is the lowest because priority_clashes collects them in
// ascending order.
std::string clash_text(const PriorityClash& clash) {
  std::string list;
  for (std::size_t k = 0; k < clash.channels.size(); ++k) {
    if (k > 0) list += k + 1 == clash.channels.size() ? " and " : ", ";
    list += std::to_string(clash.channels[k]);
  }
  return "bank " + std::to_string(clash.bank) + ": channels " + list +
         " are priority channels; the BC125AT keeps one a bank: channel " + std::to_string(clash.channels.front());
}

}  // namespace formats
