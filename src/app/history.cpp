#include "app/history.h"

#include <cstring>
#include <utility>

#include "bank/bank.h"
#include "console/console.h"

using namespace pc;

namespace {

// One changed channel: its number and the version the table does not hold
// now (before the step while it is done, after it once it is undone).
struct Change {
  int number;
  CHANNEL other;
};

// A step's changes, in ascending channel order, from `first` on in the
// change pool.
struct Step {
  long long first;
  int count;
};

// Both pools are rings indexed by ever-growing counters.  Steps oldest to
// now-1 are done, now to newest-1 undone (the ones redo takes back); the
// changes in use run from change_begin to change_end.
Change changes[kHistoryChanges];
Step steps[kHistorySteps];
long long oldest = 0, now = 0, newest = 0;
long long change_begin = 0, change_end = 0;

Change& change_at(long long i) { return changes[i % kHistoryChanges]; }
Step& step_at(long long i) { return steps[i % kHistorySteps]; }

// The channels as begin_change found them.
CHANNEL before[model::kTableSize];
int before_first = 0, before_last = -1;  // none kept

// The typing run: its channel (0 when none is open) and that channel as the
// run found it.
int run_channel = 0;
CHANNEL run_before;

// What the user sees of a channel: its description up to the terminator, its
// frequency to the bit, and its fields (the Shift+Tab box).
bool same(const CHANNEL& a, const CHANNEL& b) {
  return std::strncmp(a.name, b.name, sizeof a.name) == 0 && std::memcmp(&a.freq, &b.freq, sizeof a.freq) == 0 &&
         a.fields == b.fields;
}

void drop_oldest() {
  ++oldest;
  change_begin = oldest < newest ? step_at(oldest).first : change_end;
}

// A new step of `count` changes: the undone steps are forgotten, and the
// oldest make room.  Returns the step's first change.
long long new_step(int count) {
  newest = now;
  change_end = now > oldest ? step_at(now - 1).first + step_at(now - 1).count : change_begin;
  while (newest - oldest >= kHistorySteps || change_end - change_begin + count > kHistoryChanges) drop_oldest();
  if (oldest == newest) change_begin = change_end;
  step_at(newest) = {change_end, count};
  long long first = change_end;
  change_end += count;
  now = ++newest;
  return first;
}

// Records the channels first to last that differ from `was` (was[0] holds
// channel first) as one step.
void record(const CHANNEL* was, int first, int last) {
  int count = 0;
  for (int n = first; n <= last; ++n)
    if (!same(was[n - first], channels[n])) ++count;
  if (count == 0) return;
  long long at = new_step(count);
  for (int n = first; n <= last; ++n)
    if (!same(was[n - first], channels[n])) change_at(at++) = {n, was[n - first]};
}

// Exchanges the step's channels with the table's and shows the first: its
// bank, and the bar and the cursor on it.
void apply(const Step& s, int& x, int& y) {
  for (long long i = s.first; i < s.first + s.count; ++i) {
    Change& c = change_at(i);
    std::swap(channels[c.number], c.other);
  }
  show_channel(change_at(s.first).number, x, y);
}

}  // namespace

void begin_change(int first, int last) {
  end_run();
  before_first = first;
  before_last = last;
  std::memcpy(&before[first], &channels[first], sizeof(CHANNEL) * static_cast<std::size_t>(last - first + 1));
}

void end_change() {
  end_run();
  if (before_last < before_first) return;
  record(&before[before_first], before_first, before_last);
  before_last = -1;
  before_first = 0;
}

void typing(int n) {
  if (run_channel == n) return;
  end_run();
  run_channel = n;
  run_before = channels[n];
}

void end_run() {
  if (run_channel == 0) return;
  int n = run_channel;
  run_channel = 0;
  record(&run_before, n, n);
}

bool undo(int& x, int& y) {
  end_run();
  if (now == oldest) return false;
  --now;
  apply(step_at(now), x, y);
  return true;
}

bool redo(int& x, int& y) {
  end_run();
  if (now == newest) return false;
  apply(step_at(now), x, y);
  ++now;
  return true;
}

void clear_history() {
  oldest = now = newest = 0;
  change_begin = change_end = 0;
  before_first = 0;
  before_last = -1;
  run_channel = 0;
}

static_assert(kHistorySteps >= kHistoryWholeSteps, "the ring of steps holds every step the ring of changes does");
