// RadioReference's frequency database export: the CSV of a county's, an
// agency's or a category's frequencies, one row each.  Columns are found by
// their names; older files have one "PL Tone" column, current ones
// "PL Output Tone" and "PL Input Tone"; state-wide files add "County".
// "Frequency Output" is what a scanner listens on ("Frequency Input" is a
// repeater's input).  Only the analog modes become channels.
#include <map>

#include "formats/bc125at.h"
#include "formats/check.h"
#include "formats/csv.h"
#include "formats/formats.h"
#include "formats/frequency.h"
#include "formats/names.h"
#include "formats/placer.h"

namespace formats {

namespace {

// The column names as the two header forms spell them.
constexpr const char* kOutput = "FREQUENCY OUTPUT";
constexpr const char* kInput = "FREQUENCY INPUT";
constexpr const char* kAlpha = "ALPHA TAG";
constexpr const char* kDescription = "DESCRIPTION";
constexpr const char* kAgency = "AGENCY/CATEGORY";
constexpr const char* kTag = "TAG";
constexpr const char* kMode = "MODE";
constexpr const char* kTones[] = {"PL TONE", "PL OUTPUT TONE", "PL INPUT TONE"};

const char* column_of(RrField f) {
  switch (f) {
    case RrField::alpha: return kAlpha;
    case RrField::description: return kDescription;
    case RrField::agency: return kAgency;
    case RrField::tag: return kTag;
  }
  return kAlpha;
}

}  // namespace

bool parse_rr_fields(std::string_view text, std::vector<RrField>& fields) {
  fields.clear();
  std::size_t start = 0;
  for (;;) {
    const std::size_t plus = text.find('+', start);
    const std::string_view one = text.substr(start, plus == std::string_view::npos ? text.npos : plus - start);
    if (one == "alpha")
      fields.push_back(RrField::alpha);
    else if (one == "description")
      fields.push_back(RrField::description);
    else if (one == "agency")
      fields.push_back(RrField::agency);
    else if (one == "tag")
      fields.push_back(RrField::tag);
    else
      return false;
    if (plus == std::string_view::npos) return true;
    start = plus + 1;
  }
}

void read_radioreference(std::string_view bytes, const ImportOptions& options, Imported& in, Placer& placer) {
  bool have_header = false;
  bool stop = false;
  std::map<std::string, std::size_t> column;
  std::size_t header_fields = 0;
  int placed = 0;  // channels numbered so far, in the file's order
  // --bank-by: each group's bank (0 to 9) and how many channels it has.
  std::map<std::string, int> bank_of;
  std::array<int, model::kBanks> in_bank{};
  const bool by_group =
      options.bank_by != BankBy::none && options.bank == 0 && !options.renumber && !options.merge;
  auto field = [&](const Record& rec, const char* name) { return named_field(column, rec, name); };
  read_csv(bytes, in.notes, [&](const Record& rec) {
    if (stop) return;
    if (!have_header) {
      have_header = true;
      header_fields = rec.count;
      for (std::size_t c = 0; c < rec.fields.size(); ++c) column.emplace(upper(trim(rec.fields[c])), c);
      for (const char* needed : {kOutput, kMode}) {
        if (!column.count(needed)) {
          in.notes.push_back({rec.line, true,
                              "the header has no " + std::string(needed == kOutput ? "Frequency Output" : "Mode") +
                                  " column (Frequency Output,Frequency Input,...,Mode,...)"});
          stop = true;
          return;
        }
      }
      return;
    }
    if (short_row(rec, header_fields, in.notes)) return;
    const std::string mode = upper(field(rec, kMode));
    if (mode != "FM" && mode != "FMN" && mode != "AM") {
      in.summary.skip_mode(mode.empty() ? "without a mode" : field(rec, kMode));
      return;
    }
    const std::string out_text = field(rec, kOutput);
    float mhz = 0;
    if (!parse_mhz(out_text, mhz)) {
      in.notes.push_back(
          {rec.line, true, "Frequency Output \"" + printable(out_text) + "\" is not a number of MHz"});
      return;
    }
    Entry e;
    e.line = rec.line;
    e.label = "row " + std::to_string(rec.line);
    e.ch.freq = mhz;

    // The name: the columns asked for, joined by a blank, or the Alpha Tag
    // where the row has one and else the Description.
    std::string name;
    if (options.name.empty()) {
      name = field(rec, kAlpha);
      if (name.empty()) name = field(rec, kDescription);
    } else {
      for (RrField f : options.name) {
        const std::string part = field(rec, column_of(f));
        if (part.empty()) continue;
        if (!name.empty()) name += ' ';
        name += part;
      }
    }
    name_from_utf8(name, rec.line, options.lossy, in.notes, e.ch.name);

    auto lose = [&](Lost kind) { e.lost |= 1u << static_cast<unsigned>(kind); };
    const std::string in_text = field(rec, kInput);
    float input = 0;
    if (!in_text.empty() && parse_mhz(in_text, input) && input != 0 && to_100hz(input) != to_100hz(mhz))
      lose(Lost::duplex);
    // "CSQ" is carrier squelch: no tone.  Everything else ("114.8 PL",
    // "023 DPL", "88.5", "293 NAC", "37 RAN") is one the list cannot hold.
    for (const char* tone_column : kTones) {
      const std::string tone = upper(field(rec, tone_column));
      if (!tone.empty() && tone != "CSQ") lose(Lost::tone);
    }
    if (exportable(mhz) && (mode == "AM") != am_band(on_step(to_100hz(mhz)).hz)) lose(Lost::mode);

    if (!exportable(mhz)) {
      placer.add(std::move(e));  // reported there, and no bank is started for it
      return;
    }
    if (by_group) {
      const std::string group = field(rec, options.bank_by == BankBy::tag ? kTag : kAgency);
      const char* what = options.bank_by == BankBy::tag ? "Tag" : "Agency/Category";
      auto it = bank_of.find(group);
      if (it == bank_of.end()) {
        if (bank_of.size() >= static_cast<std::size_t>(model::kBanks)) {
          e.why = std::string("an eleventh ") + what + " (\"" + printable(group) + "\"), with banks for ten";
          placer.add(std::move(e));
          return;
        }
        it = bank_of.emplace(group, static_cast<int>(bank_of.size())).first;
      }
      const int b = it->second;
      if (in_bank[static_cast<std::size_t>(b)] >= model::kBankChannels) {
        e.why = "bank " + std::to_string(b + 1) + " (" + what + " \"" + printable(group) + "\") holds 40 channels";
      } else {
        e.channel = b * model::kBankChannels + ++in_bank[static_cast<std::size_t>(b)];
      }
    } else if (placed < model::kChannels) {
      e.channel = ++placed;
    } else {
      e.why = "more than 400 channels";
    }
    placer.add(std::move(e));
  });
  if (!have_header && !in.failed())
    in.notes.push_back({1, true, "no header line (Frequency Output,Frequency Input,...)"});
}

}  // namespace formats
