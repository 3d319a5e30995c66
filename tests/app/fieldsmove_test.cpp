// Every move of a channel carries its fields: the keys that work on whole
// channels (Ins, Del, Ctrl+Del, Alt+Up and Alt+Down, cut, copy and paste of
// a block), F5's sort, and undo and redo of each; F8 copies the description
// alone.  Through the main loop from start-up on.
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bank/bank.h"
#include "harness/headless.h"
#include "model/fields.h"

using namespace pc;
using model::Fields;

namespace {

constexpr int kCtrlC = 3, kCtrlV = 22, kCtrlX = 24, kCtrlZ = 26, kCtrlY = 25;
constexpr int kDown = 80, kPgDn = 81, kIns = 82, kDel = 83, kF5 = 63, kF8 = 66;
constexpr int kCtrlDel = 147, kAltUp = 152, kAltDown = 160;
constexpr int kShiftDown = 0xD0;

// Fields that tell channel n from every other.
Fields fields_for(int n) {
  Fields f;
  f.modulation = static_cast<model::Modulation>(n % 4);
  f.tone = static_cast<std::uint8_t>(n % 2 ? 64 + n % 50 : 128 + n % 104);
  f.delay = static_cast<std::int8_t>(n % 6);
  f.lockout = n % 3 == 0;
  f.priority = n % 7 == 0;
  return f;
}

// Channels 1 to 70 as "Ch n" on 100 + n MHz with their own fields; bank 1's
// channels 31 to 40 empty, so that Ins has room.
void fill() {
  for (int n = 1; n <= 70; ++n) {
    if (n > 30 && n <= 40) continue;
    std::snprintf(channels[n].name, sizeof channels[n].name, "Ch %d", n);
    channels[n].freq = 100.0f + static_cast<float>(n);
    channels[n].fields = fields_for(n);
  }
}

using Table = std::array<CHANNEL, model::kTableSize>;
Table table() {
  Table t;
  std::copy(std::begin(channels), std::end(channels), t.begin());
  return t;
}

// Every channel holds the fields of the channel its description names
// ("Ch n"), the copies of a paste included; an empty one a new channel's.
void expect_fields_with_their_channels(const std::string& what) {
  for (int n = 1; n <= model::kChannels; ++n) {
    int was = 0;
    if (std::sscanf(channels[n].name, "Ch %d", &was) == 1) {
      EXPECT_EQ(channels[n].fields, fields_for(was)) << what << ": channel " << n << " (" << channels[n].name << ")";
    } else {
      EXPECT_EQ(channels[n].fields, Fields{}) << what << ": channel " << n << " is empty";
    }
  }
}

bool same_table(const Table& a) {
  for (int n = 0; n <= model::kChannels; ++n) {
    const CHANNEL& c = a[static_cast<std::size_t>(n)];
    if (std::strcmp(c.name, channels[n].name) != 0 || c.freq != channels[n].freq || !(c.fields == channels[n].fields))
      return false;
  }
  return true;
}

headless::Script to_channel(int n) {
  headless::Script s;
  for (int b = 0; b < (n - 1) / 40; ++b) s.ext(kPgDn);
  for (int i = 0; i < (n - 1) % 40; ++i) s.ext(kDown);
  return s;
}
headless::Script& then(headless::Script& s, const headless::Script& more) {
  for (const auto& st : more.steps) s.steps.push_back(st);
  return s;
}

struct MoveCase {
  const char* what;
  int at;                 // the channel the bar goes to first
  headless::Script keys;  // then these
  int moved;              // a channel whose description they changed
  int steps = 1;          // of the history
};

class FieldsMove : public headless::Test {};

TEST_F(FieldsMove, EveryKeyThatMovesAChannelCarriesItsFieldsAndUndoTakesThemBack) {
  auto keys = [] { return headless::Script(); };
  const MoveCase cases[] = {
      // {what, the bar's channel, keys, a channel they change, steps}
      {"Ins: the bank's channels from the bar down one", 5, keys().ext(kIns), 6},
      {"Del: the bar's channel empty", 5, keys().ext(kDel), 5},
      {"Ctrl+Del: the rest of the bank up one", 5, keys().ext(kCtrlDel), 5},
      {"Alt+Down", 20, keys().ext(kAltDown), 21},
      {"Alt+Up into the bank before", 41, keys().ext(kAltUp), 40},
      {"a block of three moved down", 19, keys().ext(kShiftDown).ext(kShiftDown).ext(kAltDown), 22},
      {"copied and pasted into another bank, over channels in use",
       19, keys().ext(kShiftDown).ext(kShiftDown).key(kCtrlC).ext(kPgDn).key(kCtrlV).key('y'), 61},
      {"cut and pasted into empty channels", 19,
       keys().ext(kShiftDown).ext(kShiftDown).key(kCtrlX).ext(kDown).ext(kDown).ext(kDown).ext(kDown).ext(kDown)
           .ext(kDown).ext(kDown).ext(kDown).ext(kDown).ext(kDown).ext(kDown).ext(kDown).key(kCtrlV),
       33, 2},
      {"F5's sort", 1, keys().ext(kF5).key('y'), 2},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    fill();
    const Table start = table();
    Table after{};
    bool moved = false;
    headless::Script s = to_channel(c.at);
    then(s, c.keys);
    s.call([&] {
      after = table();
      moved = std::strcmp(channels[c.moved].name, start[static_cast<std::size_t>(c.moved)].name) != 0;
      expect_fields_with_their_channels("after the step");
    });
    for (int k = 0; k < c.steps; ++k) s.key(kCtrlZ);
    s.call([&] { EXPECT_TRUE(same_table(start)) << "undone, fields and all"; });
    for (int k = 0; k < c.steps; ++k) s.key(kCtrlY);
    s.call([&] { EXPECT_TRUE(same_table(after)) << "redone, fields and all"; });
    play(s);
    EXPECT_TRUE(moved) << "the step moved channel " << c.moved;
    TearDown();
  }
}

// A channel with fields alone (a lockout set before its name) is a channel
// in use: Ins does not push it out of the bank, and a paste asks first.
TEST_F(FieldsMove, AChannelWithFieldsAloneIsInUse) {
  fill();
  channels[40].fields = fields_for(40);
  channels[45] = CHANNEL{};
  channels[45].fields = fields_for(45);
  std::string notice, asked;
  headless::Script s = to_channel(5);
  s.ext(kIns).call([&] { notice = headless::row_text(11, 26, 52); }).key(' ');
  s.key(kCtrlC).ext(kPgDn).key(kCtrlV).call([&] { asked = headless::row_text(11, 26, 52); }).key('n');
  play(s);
  EXPECT_NE(notice.find("Channel 40 is in use"), std::string::npos) << notice;
  EXPECT_EQ(channels[40].fields, fields_for(40));
  EXPECT_STREQ(channels[5].name, "Ch 5") << "nothing moved";
  EXPECT_NE(asked.find("Paste over 1 channel"), std::string::npos) << asked;
  EXPECT_EQ(channels[45].fields, fields_for(45)) << "answered n";
}

TEST_F(FieldsMove, F8CopiesTheDescriptionAlone) {
  fill();
  headless::Script s = to_channel(6);
  s.ext(kF8);
  play(s);
  EXPECT_STREQ(channels[6].name, "Ch 5");
  EXPECT_EQ(channels[6].fields, fields_for(6)) << "the channel keeps its own fields";
  EXPECT_EQ(channels[5].fields, fields_for(5));
}

}  // namespace
