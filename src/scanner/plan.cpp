#include "scanner/plan.h"

#include <algorithm>
#include <cstdlib>

#include "formats/bc125at.h"
#include "formats/csv.h"
#include "formats/fieldmap.h"
#include "formats/frequency.h"

namespace scanner {

using formats::mhz_text;
using formats::trim;

namespace {

// One field a CSV row gives: written, compared on read-back, and counted
// as a difference when the scanner holds another value.
template <class T>
void plan_one(std::optional<T> Fields::*field, T Channel::*held, Fields& f, Fields& checked, const Fields& given,
              const Channel& now, bool& differs) {
  if (!(given.*field)) return;
  f.*field = checked.*field = given.*field;
  differs = differs || *(given.*field) != now.*held;
}

void plan_field(Fields& f, Fields& checked, const Fields& given, const Channel& now, bool& differs) {
  plan_one(&Fields::mod, &Channel::mod, f, checked, given, now, differs);
  plan_one(&Fields::tone, &Channel::tone, f, checked, given, now, differs);
  plan_one(&Fields::delay, &Channel::delay, f, checked, given, now, differs);
  plan_one(&Fields::lockout, &Channel::lockout, f, checked, given, now, differs);
  plan_one(&Fields::priority, &Channel::priority, f, checked, given, now, differs);
}

// Gives each field the list left unset the value from holds: the defaults
// of a new channel, or the channel's own where it is kept.
void fill_unset(Fields& f, const Channel& from) {
  if (!f.mod) f.mod = from.mod;
  if (!f.tone) f.tone = from.tone;
  if (!f.delay) f.delay = from.delay;
  if (!f.lockout) f.lockout = from.lockout;
  if (!f.priority) f.priority = from.priority;
}

// What to do with one scanner channel to make it hold name and the given
// fields; false when it holds them already.
bool plan_channel(int index, const std::string& name, const Fields& given, const Channel& now, Change& c) {
  c.index = index;
  c.was = shown_channel(now);
  const std::int64_t freq = given.freq.value_or(0);
  c.expect.name = name;
  c.expect.freq = freq;
  if (freq == 0) {
    if (now.empty()) return false;
    c.erase = true;
    return true;
  }
  // Another frequency makes it another channel (an empty one too): what
  // the old one had, a lockout or a tone above all, would keep the new one
  // from being heard.  A new name alone keeps them.
  const bool fresh = now.freq != freq;
  bool differs = trim(now.name) != name || fresh;
  c.write = true;
  Fields& f = c.fields;
  plan_field(f, c.checked, given, now, differs);
  if (!differs) return false;
  if (!name.empty()) f.name = name;
  f.freq = freq;
  // An empty name field keeps the old name: clearing one takes a delete
  // and a whole new channel.
  if (name.empty() && !trim(now.name).empty()) c.erase = true;
  Channel defaults;
  defaults.lockout = false;
  if (fresh) {
    fill_unset(f, defaults);
    fill_unset(c.checked, defaults);
  } else if (c.erase) {
    fill_unset(f, now);
  }
  return true;
}

// A channel's fields for a message: ", FM, CTCSS 123.0, delay 5, locked
// out, priority" (the modulation always, the rest where not a new channel's).
std::string shown_fields(const std::string& mod, int tone, int delay, bool lockout, bool priority) {
  std::string s = ", " + mod;
  if (tone != model::tone::none) s += ", " + formats::shown_tone(tone);
  if (delay != 2) s += ", delay " + std::to_string(delay);
  if (lockout) s += ", locked out";
  if (priority) s += ", priority";
  return s;
}

}  // namespace

bool holds_a_channel(const UploadList& list) {
  if (list.csv)
    return std::any_of(list.rows.begin(), list.rows.end(),
                       [](const ScannerRow& r) { return r.fields.freq.value_or(0) != 0; });
  for (int n = 1; n <= model::kChannels; ++n)
    if (list.table[static_cast<std::size_t>(n)].freq != 0) return true;
  return false;
}

namespace {

// The frequency a table channel goes out with, in 100 Hz: only 0 is an
// empty channel; a negative frequency (or one that rounds to nothing) is
// one the scanner cannot take.
std::int64_t sent_frequency(const CHANNEL& ch) { return ch.freq > 0 ? formats::to_100hz(ch.freq) : 0; }

}  // namespace

bool holds_a_channel_it_takes(const UploadList& list) {
  if (list.csv)
    return std::any_of(list.rows.begin(), list.rows.end(), [](const ScannerRow& r) {
      const std::int64_t freq = r.fields.freq.value_or(0);
      return freq != 0 && formats::bc125at_receives(freq);
    });
  for (int n = 1; n <= model::kChannels; ++n) {
    const CHANNEL& ch = list.table[static_cast<std::size_t>(n)];
    if (ch.freq != 0 && formats::bc125at_receives(sent_frequency(ch))) return true;
  }
  return false;
}

Plan plan_upload(const UploadList& list, const ScannerMemory& memory) {
  Plan plan;
  // given_text: the frequency as the list gives it, for the message; empty
  // for a channel without one.
  auto consider = [&](int index, const std::string& label, const std::string& name, const Fields& given,
                      const std::string& given_text) {
    const std::int64_t freq = given.freq.value_or(0);
    if (!given_text.empty() && !formats::bc125at_receives(freq)) {
      // Not a deletion: the scanner's channel is left as it is.
      plan.not_sent.push_back(label + ": " + given_text +
                              " MHz is outside the BC125AT's bands (25-54, 108-174, 225-380, 400-512 MHz): not sent");
      return;
    }
    Change c;
    c.label = label;
    const Channel& now = memory[static_cast<std::size_t>(index)];
    if (plan_channel(index, name, given, now, c)) {
      // A table's channel with fields of its own shows them, as sent and as
      // they were (a CSV's rows, the backups, stay as they always read).
      if (!list.csv && given.mod && c.write) {
        const Fields& f = c.fields;
        c.sent = shown_fields(*f.mod, *f.tone, *f.delay, *f.lockout, *f.priority);
        if (!now.empty()) c.was += shown_fields(now.mod, now.tone, now.delay, now.lockout, now.priority);
      }
      plan.changes.push_back(c);
    } else {
      ++plan.unchanged;
    }
  };
  if (list.csv) {
    for (const ScannerRow& r : list.rows) {
      const std::int64_t freq = r.fields.freq.value_or(0);
      consider(r.index, "scanner channel " + std::to_string(r.index), r.fields.name.value_or(""), r.fields,
               freq ? mhz_text(freq, 4) : std::string());
    }
  } else {
    // The scanner keeps one priority channel a bank: the others go without.
    formats::ChannelArray table = list.table;
    for (const formats::PriorityClash& clash : formats::priority_clashes(table)) {
      plan.notices.push_back(formats::clash_text(clash));
      for (std::size_t k = 1; k < clash.channels.size(); ++k)
        table[static_cast<std::size_t>(clash.channels[k])].fields.priority = false;
    }
    for (int t = 1; t <= model::kChannels; ++t) {
      const int n = formats::scanner_channel(t);
      const CHANNEL& ch = table[static_cast<std::size_t>(t)];
      const std::string label = "channel " + std::to_string(t) + " (scanner " + std::to_string(n) + ")";
      if (const auto unread = list.unread.find(t); unread != list.unread.end()) {
        plan.not_sent.push_back(label + ": the frequency line \"" + unread->second +
                                "\" gives no frequency the BC125AT can take: not sent");
        continue;
      }
      Fields given;
      given.freq = sent_frequency(ch);
      // A channel with fields of its own is sent whole; a priority taken
      // away above still counts as fields of its own.
      if (ch.freq != 0 && !(ch.fields.is_default() && list.table[static_cast<std::size_t>(t)].fields.is_default())) {
        given.mod = model::modulation_name(ch.fields.modulation);
        given.tone = ch.fields.tone;
        given.delay = ch.fields.delay;
        given.lockout = ch.fields.lockout;
        given.priority = ch.fields.priority;
      }
      consider(n, label, ch.freq != 0 ? upload_name(ch.name) : std::string(), given,
               ch.freq != 0 ? formats::shown_mhz(ch.freq) : std::string());
    }
  }
  return plan;
}

std::vector<std::string> compare(const Change& c, const Channel& got, bool& moved) {
  std::vector<std::string> d;
  if (trim(got.name) != c.expect.name)
    d.push_back("the name is \"" + trim(got.name) + "\" (sent \"" + c.expect.name + "\")");
  if (got.freq != c.expect.freq) {
    d.push_back("it holds " + freq_text(got.freq) + " (sent " + freq_text(c.expect.freq) + ")");
    if (std::llabs(got.freq - c.expect.freq) > kMovedTooFar || got.freq == 0 || c.expect.freq == 0) moved = true;
  }
  if (c.checked.mod && got.mod != *c.checked.mod)
    d.push_back("modulation " + got.mod + " (sent " + *c.checked.mod + ")");
  if (c.checked.tone && got.tone != *c.checked.tone)
    d.push_back("CTCSS/DCS " + tone_text(got.tone) + " (sent " + tone_text(*c.checked.tone) + ")");
  if (c.checked.delay && got.delay != *c.checked.delay)
    d.push_back("delay " + std::to_string(got.delay) + " (sent " + std::to_string(*c.checked.delay) + ")");
  if (c.checked.lockout && got.lockout != *c.checked.lockout)
    d.push_back(std::string("lockout ") + (got.lockout ? "yes" : "no"));
  if (c.checked.priority && got.priority != *c.checked.priority)
    d.push_back(std::string("priority ") + (got.priority ? "yes" : "no"));
  return d;
}

}  // namespace scanner
