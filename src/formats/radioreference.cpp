// RadioReference's frequency database export: the CSV of a county's, an
// agency's or a category's frequencies, one row each.  Columns are found by
// their names; older files have one "PL Tone" column, current ones
// "PL Output Tone" and "PL Input Tone"; state-wide files add "County".
// "Frequency Output" is what a scanner listens on ("Frequency Input" is a
// repeater's input).  Only the analog modes become channels.
#include <array>
#include <initializer_list>
#include <map>

#include "formats/bc125at.h"
#include "formats/check.h"
#include "formats/csv.h"
#include "formats/fieldmap.h"
#include "formats/formats.h"
#include "formats/frequency.h"
#include "formats/names.h"
#include "formats/readers.h"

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
// The tones a scanner would need: what the repeater sends (a PL Input
// Tone is the radios' way in, which no scanner needs).
constexpr const char* kTones[] = {"PL TONE", "PL OUTPUT TONE"};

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

namespace {

using Columns = std::map<std::string, std::size_t>;

// The header's columns by their names; false when one the rows need is
// missing (noted).
bool read_header(const Record& rec, Columns& column, NoteList& notes) {
  for (std::size_t c = 0; c < rec.fields.size(); ++c) column.emplace(upper(trim(rec.fields[c])), c);
  // RadioReference's other exports, which hold no channel to scan.
  auto starts = [&](std::initializer_list<const char*> names) {
    std::size_t c = 0;
    for (const char* name : names)
      if (c >= rec.fields.size() || upper(trim(rec.fields[c++])) != name) return false;
    return true;
  };
  const char* kWhere = "; a county's, an agency's or a category's frequency page exports the frequencies to scan";
  if (starts({"DECIMAL", "HEX", "ALPHA TAG"})) {
    notes.push_back({rec.line, true,
                     std::string("this is a RadioReference talkgroup list (Decimal,Hex,Alpha Tag,...) of a trunked "
                                 "system, which has no frequencies") +
                         kWhere});
    return false;
  }
  if (starts({"SYSTEM", "SID"})) {
    notes.push_back({rec.line, true,
                     std::string("this is a RadioReference site list (System,SID,...) of a trunked system, whose "
                                 "channels a conventional scanner cannot follow") +
                         kWhere});
    return false;
  }
  for (const char* needed : {kOutput, kMode}) {
    if (!column.count(needed)) {
      notes.push_back({rec.line, true,
                       "the header has no " + std::string(needed == kOutput ? "Frequency Output" : "Mode") +
                           " column (Frequency Output,Frequency Input,...,Mode,...)"});
      return false;
    }
  }
  return true;
}

// The name: the columns asked for, joined by a blank, or the Alpha Tag
// where the row has one and else the Description.
template <class Field>
std::string row_name(Field field, const std::vector<RrField>& asked) {
  std::string name;
  if (asked.empty()) {
    name = field(kAlpha);
    if (name.empty()) name = field(kDescription);
    return name;
  }
  for (RrField f : asked) {
    const std::string part = field(column_of(f));
    if (part.empty()) continue;
    if (!name.empty()) name += ' ';
    name += part;
  }
  return name;
}

// A tone as RadioReference writes it: "123.0 PL" (or "123.0"), "023 DPL";
// "CSQ", carrier squelch, "n/a" and an empty one are none.  -1 for anything else
// ("293 NAC", "37 RAN", a tone the scanner does not have).
int rr_tone(const std::string& text) {
  std::string t = upper(trim(text));
  if (t.empty() || t == "CSQ" || t == "N/A") return model::tone::none;
  bool dcs = false;
  if (t.size() > 3 && t.compare(t.size() - 3, 3, "DPL") == 0) {
    dcs = true;
    t = trim(t.substr(0, t.size() - 3));
  } else if (t.size() > 2 && t.compare(t.size() - 2, 2, "PL") == 0) {
    t = trim(t.substr(0, t.size() - 2));
  }
  int code = -1;
  if (dcs) {
    std::int64_t n = 0;
    return t.size() == 3 && parse_whole(t, 3, false, n) ? model::dcs_code(static_cast<int>(n)) : -1;
  }
  return model::parse_tone(t, code) && model::ctcss_tenths(code) ? code : -1;
}

// The row's fields: its output tone (what a scanner hears; the older
// files' one PL Tone column is that) and its mode as the row gives it, FM,
// FMN (the scanner's NFM) or AM.  A repeater's input is lost.
template <class Field>
unsigned fields_of(Field field, float mhz, const std::string& mode, model::Fields& f) {
  unsigned lost = 0;
  auto lose = [&](Lost kind) { lost |= 1u << static_cast<unsigned>(kind); };
  const std::string in_text = field(kInput);
  float input = 0;
  if (!in_text.empty() && parse_mhz(in_text, input) && input != 0 && !same_frequency(input, mhz)) lose(Lost::duplex);
  f.modulation = mode == "AM" ? model::Modulation::am : mode == "FMN" ? model::Modulation::nfm : model::Modulation::fm;
  // The output tone is what a scanner hears; the input tone is what a
  // radio sends the repeater, nothing a scanner holds.
  const std::string out_tone = field(kTones[1]).empty() ? field(kTones[0]) : field(kTones[1]);
  const int out_code = rr_tone(out_tone);
  if (out_code >= 0)
    f.tone = static_cast<std::uint8_t>(out_code);
  else
    lose(Lost::tone);
  if (!field(kTones[1]).empty() && !field(kTones[0]).empty() && rr_tone(field(kTones[0])) != out_code) lose(Lost::tone);
  return lost;
}

// --bank-by: a bank for each group (a Tag or an Agency/Category), in the
// order the groups first come, each filled from its channel 1.
class GroupBanks {
 public:
  explicit GroupBanks(BankBy by) : what_(by == BankBy::tag ? "Tag" : "Agency/Category") {}

  // Gives e its group's next channel, or the reason it gets none.
  void place(Entry& e, const std::string& group) {
    auto it = bank_of_.find(group);
    if (it == bank_of_.end()) {
      if (bank_of_.size() >= static_cast<std::size_t>(model::kBanks)) {
        e.why = std::string("an eleventh ") + what_ + " (\"" + printable(group) + "\"), with banks for ten";
        e.no_room = true;
        return;
      }
      it = bank_of_.emplace(group, static_cast<int>(bank_of_.size())).first;
    }
    const int b = it->second;
    int& used = in_bank_[static_cast<std::size_t>(b)];
    if (used >= model::kBankChannels) {
      e.why = "bank " + std::to_string(b + 1) + " (" + what_ + " \"" + printable(group) + "\") holds 40 channels";
      e.no_room = true;
    } else {
      e.channel = model::first_of_bank0(b) + used++;
    }
  }

 private:
  const char* what_;
  std::map<std::string, int> bank_of_;        // each group's bank, 0 to 9
  std::array<int, model::kBanks> in_bank_{};  // how many channels each bank has
};

}  // namespace

void read_radioreference(std::string_view bytes, const ImportOptions& options, Imported& in, Placer& placer) {
  bool have_header = false;
  bool stop = false;
  Columns column;
  std::size_t header_fields = 0;
  int placed = 0;  // channels numbered so far, in the file's order
  GroupBanks groups(options.bank_by);
  const bool by_group =
      options.bank_by != BankBy::none && options.bank == 0 && !options.renumber && !options.merge;
  read_csv(bytes, in.notes, [&](const Record& rec) {
    if (stop) return;
    if (!have_header) {
      have_header = true;
      header_fields = rec.count;
      stop = !read_header(rec, column, in.notes);
      return;
    }
    // A row with a field more or fewer than the header (a comma too many in
    // an unquoted name) would be read with its columns shifted: it is
    // passed over, the rest of the file read.
    if (rec.count != header_fields) {
      in.notes.push_back({rec.line, false,
                          "the row has " + std::to_string(rec.count) + (rec.count == 1 ? " field" : " fields") +
                              ", the header " + std::to_string(header_fields) + ": skipped"});
      ++in.summary.skipped;
      return;
    }
    auto field = [&](const char* name) { return named_field(column, rec, name); };
    const std::string mode = upper(field(kMode));
    if (mode != "FM" && mode != "FMN" && mode != "AM") {
      in.summary.skip_mode(mode.empty() ? "without a mode" : field(kMode));
      return;
    }
    const std::string out_text = field(kOutput);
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
    name_from_utf8(row_name(field, options.name), rec.line, options.lossy, in.notes, e.ch.name);
    e.lost = fields_of(field, mhz, mode, e.ch.fields);
    // One the lists cannot take gets no channel and starts no bank: the
    // placer reports it.
    if (exportable(mhz)) {
      if (by_group) {
        groups.place(e, field(options.bank_by == BankBy::tag ? kTag : kAgency));
      } else if (placed < model::kChannels) {
        e.channel = ++placed;
      } else {
        e.why = "more than 400 channels";
        e.no_room = true;
      }
    }
    placer.add(std::move(e));
  });
  if (!have_header && !in.failed())
    in.notes.push_back({1, true, "no header line (Frequency Output,Frequency Input,...)"});
}

}  // namespace formats
