// Text written in one call (cputs, cprintf, std_printf) must land exactly
// where the same bytes written one at a time (putch, std_putchar) land:
// wrap at the window's last column, scroll at the bottom, no scroll with
// _wscroll 0, and the control characters among ordinary ones.
#include "harness/headless.h"

#include <array>
#include <cstring>
#include <random>
#include <string>

using namespace pc;

namespace {

// Plays the same random text twice from an identical starting screen, first through one string
// call and then byte by byte, and keeps a picture of each pass. The two pictures must agree in
// text memory, cursor position and beep count. The window case sets the geometry, while the round
// number picks the text's mix and the API.
class ConsoleRuns : public headless::Test {};

struct Picture {
  std::array<unsigned char, kTextMemorySize> memory;
  int x, y, beeps;
};

struct Case {
  const char* name;
  int left, top, right, bottom, x, y;
  bool scroll;
};

TEST_F(ConsoleRuns, WholeTextsLandWhereTheirBytesOneByOneLand) {
  const Case cases[] = {
      {"full screen", 1, 1, 80, 25, 1, 1, true},
      {"full screen, bottom right", 1, 1, 80, 25, 75, 25, true},
      {"narrow window", 10, 5, 17, 9, 3, 2, true},
      {"one column", 40, 3, 40, 6, 1, 1, true},
      {"one row", 5, 12, 60, 12, 50, 1, true},
      {"no scrolling", 10, 5, 17, 9, 5, 5, false},
      {"no scrolling, full screen", 1, 1, 80, 25, 70, 25, false},
  };
  // The draw below uses the size less one, so the terminating null is never picked; inside a text
  // it would end the string call early.
  const char alphabet[] = "abcXYZ 09.\n\r\b\a\xb0\xdb";
  std::mt19937 rng(12345);
  for (const Case& c : cases) {
    for (int round = 0; round < 40; ++round) {
      std::string text;
      int length = static_cast<int>(rng() % 200);
      bool runs = round % 2 == 0;  // long runs of ordinary characters, or a mix
      for (int i = 0; i < length; ++i) {
        char ch = alphabet[rng() % (sizeof alphabet - 1)];
        // In even rounds seven of eight control characters become 'q', which leaves long unbroken
        // stretches that can cross several rows.
        if (runs && (ch == '\n' || ch == '\r' || ch == '\b' || ch == '\a') && rng() % 8 != 0) ch = 'q';
        text += ch;
      }
      // Since 2 and 3 share no factor, each API meets both kinds of text: cputs gets runs in round
      // 0 and a mix in round 3.
      int api = round % 3;  // 0 cputs, 1 cprintf, 2 std_printf
      SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round) + ", api " + std::to_string(api));
      Picture got{}, want{};
      for (int pass = 0; pass < 2; ++pass) {
        reset();
        host.beeps = 0;
        // Neighbouring bytes differ (3, 10, 17), so a cell wrongly moved or overwritten shows up
        // in the comparison.
        for (std::size_t i = 0; i < kTextMemorySize; ++i) text_memory[i] = static_cast<unsigned char>(i * 7 + 3);
        _wscroll = c.scroll ? 1 : 0;
        window(c.left, c.top, c.right, c.bottom);
        textattr(0x1E);
        gotoxy(c.x, c.y);
        if (pass == 0) {
          if (api == 0) cputs(text.c_str());
          else if (api == 1) cprintf("%s", text.c_str());
          else std_printf("%s", text.c_str());
        } else {
          for (char ch : text) {
            if (api == 2) std_putchar(static_cast<unsigned char>(ch));
            else putch(static_cast<unsigned char>(ch));
          }
        }
        Picture& p = pass == 0 ? got : want;
        std::memcpy(p.memory.data(), text_memory, kTextMemorySize);
        p.x = wherex();
        p.y = wherey();
        p.beeps = host.beeps;
      }
      _wscroll = 1;
      EXPECT_EQ(got.x, want.x);
      EXPECT_EQ(got.y, want.y);
      EXPECT_EQ(got.beeps, want.beeps);
      for (std::size_t i = 0; i < kTextMemorySize; ++i)
        if (got.memory[i] != want.memory[i]) {
          // A row is 160 bytes, two per cell: offset 163 is reported as row 2, column 2,
          // attribute.
          ADD_FAILURE() << "first difference at row " << i / 160 + 1 << ", column " << (i % 160) / 2 + 1
                        << (i % 2 ? " (attribute)" : " (character)");
          break;
        }
    }
  }
}

}  // namespace
