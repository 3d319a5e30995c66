// The table of the eight commands: each label of the function-key bar, as
// frame() writes it, and the key that label names lead to one command.
#include "harness/headless.h"

#include <string>

#include "app/commands.h"
#include "bank/bank.h"

using namespace pc;
using headless::row_text;

namespace {

class Commands : public headless::Test {};

TEST_F(Commands, EachLabelAndItsKeyRunTheSameCommand) {
  reset_channels();
  frame();
  const std::string bar = row_text(25);
  struct Case {
    const char* label;
    int key, scan;
  } cases[] = {
      {"F1-Print", 0, 59}, {"F2-Save", 0, 60}, {"F3-Open", 0, 61},   {"F4-DualView", 0, 62},
      {"F5-Sort", 0, 63},  {"F6-Code", 0, 64}, {"F7-Search", 0, 65}, {"ESC-Quit", 27, 0},
  };
  for (const Case& c : cases) {
    const Command* by_key = command_for_key(c.key, c.scan);
    ASSERT_NE(by_key, nullptr) << c.label;
    // Mouse columns count from 0, screen columns from 1.
    std::string under = bar.substr(static_cast<std::size_t>(by_key->first),
                                   static_cast<std::size_t>(by_key->last - by_key->first + 1));
    EXPECT_EQ(under, c.label) << "the label's cells";
    // Next to a label: a blank between labels, or the frame's line.
    for (int side : {by_key->first - 1, by_key->last + 1}) {
      char cell = bar[static_cast<std::size_t>(side)];
      EXPECT_TRUE(cell == ' ' || cell == '\xCD') << c.label << ": mouse column " << side << " holds " << cell;
      EXPECT_EQ(command_at_column(side), nullptr) << c.label << ": mouse column " << side;
    }
    for (int col = by_key->first; col <= by_key->last; ++col)
      EXPECT_EQ(command_at_column(col), by_key) << c.label << " at mouse column " << col;
  }
  EXPECT_EQ(command_for_key(0, 66), nullptr) << "F8 is an editing key, not a bar command";
  EXPECT_EQ(command_for_key('a', 0), nullptr);
}

}  // namespace
