#include "formats/placer.h"

#include <algorithm>

#include "formats/frequency.h"

namespace formats {

Placer::Placer(const ImportOptions& options, Imported& in, bool by_tag)
    : options_(options), in_(in), by_tag_(by_tag && options.bank == 0 && !options.renumber && !options.merge) {
  next_ = options_.bank > 0 ? model::kBankChannels * (options_.bank - 1) + 1 : 1;
  holding_ = options_.bank > 0 && !options_.renumber && !options_.merge;
  if (options_.merge) {
    for (int n = 1; n <= model::kChannels; ++n) {
      const CHANNEL& ch = in_.table[static_cast<std::size_t>(n)];
      if (ch.freq != 0) known_.insert(frequency_key(ch.freq));
      // A channel with a description or a frequency is the user's.
      if (ch.freq != 0 || ch.name[0] != '\0') line_of_[static_cast<std::size_t>(n)] = -1;
    }
  }
}

void Placer::merge(const Entry& entry) {
  const FrequencyKey key = frequency_key(entry.ch.freq);
  if (known_.count(key)) {
    ++in_.summary.already;
    return;
  }
  const int last = last_channel();
  while (next_ <= last && line_of_[static_cast<std::size_t>(next_)] != 0) ++next_;
  if (next_ > last) {
    skip_for_room(entry, options_.bank > 0 ? "bank " + std::to_string(options_.bank) + " has no free channel"
                                           : std::string("the list has no free channel"));
    return;
  }
  known_.insert(key);
  put(entry, next_++);
}

void Placer::put(const Entry& entry, int channel) {
  in_.table[static_cast<std::size_t>(channel)] = entry.ch;
  line_of_[static_cast<std::size_t>(channel)] = entry.line;
  ++in_.summary.imported;
  for (std::size_t k = 0; k < in_.summary.lost.size(); ++k)
    if (entry.lost & (1u << k)) ++in_.summary.lost[k];
}

int Placer::free_in_bank(int bank) {
  for (int n = model::kBankChannels * (bank - 1) + 1; n <= model::kBankChannels * bank; ++n)
    if (line_of_[static_cast<std::size_t>(n)] == 0) return n;
  return 0;
}

void Placer::skip(const Entry& entry, const std::string& why, bool no_room) {
  in_.notes.push_back({entry.line, false, why + ": skipped"});
  if (no_room)
    in_.summary.skip_for_room(why);
  else
    ++in_.summary.skipped;
}

int Placer::last_channel() const {
  return options_.bank > 0 ? model::kBankChannels * options_.bank : model::kChannels;
}

void Placer::pack(const Entry& entry) {
  if (next_ > last_channel()) {
    skip_for_room(entry, options_.bank > 0 ? "bank " + std::to_string(options_.bank) + " holds 40 channels"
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
  holding_ = false;
  for (const Entry& e : held_) pack(e);
  held_.clear();
  pack(entry);
}

bool Placer::check_range(const Entry& entry) {
  if (exportable(entry.ch.freq)) return true;
  skip(entry, "Frequency " + exact_mhz(entry.ch.freq) + " MHz is outside 0.1 to 9999.9999 MHz");
  return false;
}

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
        skip_for_room(entry, "bank " + std::to_string(entry.bank) + " holds 40 channels");
      return;
    }
    // Untagged bookmarks wait for the channels the tagged ones leave; more
    // than the table holds could never be placed.
    if (waiting_.size() >= static_cast<std::size_t>(model::kChannels)) {
      skip_for_room(entry, "more than 400 bookmarks");
      return;
    }
    waiting_.push_back(std::move(entry));
    return;
  }
  if (entry.channel <= 0) {
    skip(entry, entry.why, entry.no_room);
    return;
  }
  const int before = line_of_[static_cast<std::size_t>(entry.channel)];
  if (before != 0) {
    in_.notes.push_back({entry.line, true,
                         entry.label + " is given twice, on lines " + std::to_string(before) + " and " +
                             std::to_string(entry.line)});
    return;
  }
  put(entry, entry.channel);
}

void Placer::finish() {
  if (holding_) {
    const int base = model::kBankChannels * (options_.bank - 1);
    for (const Entry& e : held_) put(e, all_own_ ? e.channel : base + e.channel);
    held_.clear();
    holding_ = false;
  }
  int n = 1;
  for (const Entry& e : waiting_) {
    while (n <= model::kChannels && line_of_[static_cast<std::size_t>(n)] != 0) ++n;
    if (n > model::kChannels) {
      skip_for_room(e, "more than 400 bookmarks");
      continue;
    }
    put(e, n);
  }
  waiting_.clear();
}

}  // namespace formats
