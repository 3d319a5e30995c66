// The placing of an import's channels in the table, and each format's
// reader, which hands its channels to it.
#pragma once

#include <array>
#include <set>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/formats.h"
#include "formats/frequency.h"
#include "model/channel.h"

namespace formats {

// One channel an import found, before it is placed in the table.
struct Entry {
  int line = 0;
  int channel = 0;    // the TUNELOG channel the file numbers it as; 0: none that fits
  std::string label;  // how the file numbers it ("Location 9"), for messages
  std::string why;    // with channel 0 and a label: why the number has no place
  bool no_room = false;  // with a why: the list has no room for it (a bank or the list full)
  int bank = 0;       // a bank the file tags it with (gqrx, CubicSDR, SDR++), 0 for none
  unsigned lost = 0;  // bit (1 << Lost) for each kind of value the list does not keep
  CHANNEL ch{};
};

// Puts the entries of one import in the table as the options say: by the
// file's numbers (a number given twice is an error naming both lines);
// with --bank by the file's numbers where they all fit the bank (its own
// channels, or 1 to 40), else in the file's order; with --renumber in the
// file's order (from the bank's first channel with --bank too); with
// --merge in the file's order into the channels that have neither a
// description nor a frequency (within the bank with --bank), passing over
// a frequency the list already holds; or for the SDR programs' files by
// bank (gqrx's tag, CubicSDR's group, SDR++'s list), the others after in
// the channels left.  A frequency outside what the
// exports write is skipped with a warning.
class Placer {
 public:
  Placer(const ImportOptions& options, Imported& in, bool by_tag);
  void add(Entry entry);
  void finish();

 private:
  void put(const Entry& entry, int channel);
  void pack(const Entry& entry);
  int last_channel() const;  // the last an import in order may fill: the bank's, or 400
  void hold(Entry entry);
  void skip(const Entry& entry, const std::string& why, bool no_room = false);
  void skip_for_room(const Entry& entry, const std::string& why) { skip(entry, why, true); }
  bool check_range(const Entry& entry);
  void merge(const Entry& entry);
  int free_in_bank(int bank);
  ImportOptions options_;
  Imported& in_;
  bool by_tag_;
  int next_ = 0;                                     // the next channel an import in order fills
  std::array<int, model::kTableSize> line_of_{};     // the line that filled each channel
  std::vector<Entry> waiting_;                       // bookmarks of no bank, for the channels left
  bool holding_ = false;                             // --bank: the file's numbers may yet be kept
  bool all_own_ = true, all_low_ = true;             // every entry held in the bank's channels, in 1 to 40
  std::vector<Entry> held_;
  std::set<FrequencyKey> known_;                     // --merge: the frequencies in the list
};

// Each format's reader: the file's channels to the placer, problems to
// in.notes.
void read_chirp(std::string_view bytes, bool lossy, Imported& in, Placer& placer);
void read_gqrx(std::string_view bytes, bool lossy, Imported& in, Placer& placer);
void read_bc125at(std::string_view bytes, bool lossy, Imported& in, Placer& placer);
void read_cubicsdr(std::string_view bytes, bool lossy, Imported& in, Placer& placer);
void read_sdrpp(std::string_view bytes, bool lossy, Imported& in, Placer& placer);
void read_radioreference(std::string_view bytes, const ImportOptions& options, Imported& in, Placer& placer);

}  // namespace formats
