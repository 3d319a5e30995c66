// The terminal input decoder: which PC keys and mouse reports the bytes a
// terminal sends turn into, and that nothing else ever reads as typing.
#include "terminal/decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace term {
// Readable events in failure messages.
void PrintTo(const InputEvent& e, std::ostream* os) {
  if (e.kind == InputEvent::Kind::Mouse)
    *os << "mouse(" << e.col << "," << e.row << " buttons " << e.buttons << ")";
  else if (e.code == 0)
    *os << "ext(" << e.scan << ")";
  else
    *os << "key(" << e.code << ")";
}
}  // namespace term

namespace {

using term::Decoder;
using term::InputEvent;
using term::kEscapeDelayMs;
using term::Millis;
using Events = std::vector<InputEvent>;

InputEvent K(int c) { return InputEvent::key(c); }
InputEvent X(int scan) { return InputEvent::extended(scan); }
InputEvent M(int col, int row, int buttons) { return InputEvent::mouse(col, row, buttons); }

// The bytes as C escapes, for failure messages.
std::string shown(const std::string& bytes) {
  std::string s;
  for (unsigned char c : bytes) {
    if (c == 0x1B) {
      s += "\\e";
    } else if (c >= 0x20 && c < 0x7F && c != '\\') {
      s += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      s += hex;
    }
  }
  return s;
}

// Everything that the bytes give, fed at once and then left alone long
// enough for held bytes to be decided.
Events decode(Decoder& d, const std::string& bytes, Millis at = 1000) {
  d.feed(bytes, at);
  Events got;
  InputEvent e;
  for (Millis t : {at, at + kEscapeDelayMs})
    while (d.next(e, t)) got.push_back(e);
  return got;
}

Events decode(const std::string& bytes) {
  Decoder d;
  return decode(d, bytes);
}

struct Case {
  std::string bytes;
  Events want;
};

void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(decode(c.bytes), c.want) << "bytes: " << shown(c.bytes);
    // Every byte alone, at one instant: the same events.
    Decoder d;
    Events got;
    InputEvent e;
    for (char b : c.bytes) {
      d.feed(std::string(1, b), 1000);
      while (d.next(e, 1000)) got.push_back(e);
    }
    while (d.next(e, 1000 + kEscapeDelayMs)) got.push_back(e);
    EXPECT_EQ(got, c.want) << "bytes one by one: " << shown(c.bytes);
    EXPECT_EQ(d.held(), 0u) << "bytes: " << shown(c.bytes);
  }
}

TEST(Decoder, CharactersAndControlKeys) {
  check({
      {"a", {K('a')}},
      {"Az~ 9", {K('A'), K('z'), K('~'), K(' '), K('9')}},
      {"\r", {K(13)}},
      {"\n", {K(10)}},
      {"\t", {K(9)}},
      {"\x7f", {K(8)}},
      {"\x08", {K(8)}},
      {"\x03\x1a\x13\x1c", {K(3), K(26), K(19), K(28)}},
      {"\x01\x1f", {K(1), K(31)}},
      {std::string(1, '\0'), {X(3)}},  // Ctrl+@, as the PC gives it
  });
}

TEST(Decoder, EscapeKey) {
  check({
      {"\x1b", {K(27)}},
      {"\x1b\x1b", {K(27), K(27)}},
      {"\x1b\x1b\x1b", {K(27), K(27), K(27)}},
      {"\x1b\x1b[A", {K(27), X(72)}},
      {"x\x1b", {K('x'), K(27)}},
  });
}

TEST(Decoder, CursorAndEditingKeys) {
  check({
      {"\x1b[A", {X(72)}},  {"\x1bOA", {X(72)}},  {"\x1b[B", {X(80)}},  {"\x1bOB", {X(80)}},
      {"\x1b[C", {X(77)}},  {"\x1bOC", {X(77)}},  {"\x1b[D", {X(75)}},  {"\x1bOD", {X(75)}},
      {"\x1b[H", {X(71)}},  {"\x1bOH", {X(71)}},  {"\x1b[1~", {X(71)}}, {"\x1b[7~", {X(71)}},
      {"\x1b[F", {X(79)}},  {"\x1bOF", {X(79)}},  {"\x1b[4~", {X(79)}}, {"\x1b[8~", {X(79)}},
      {"\x1b[2~", {X(82)}}, {"\x1b[3~", {X(83)}}, {"\x1b[5~", {X(73)}}, {"\x1b[6~", {X(81)}},
      {"\x1b[Z", {X(15)}},
      {"\x1b[A\x1b[B\x1bOC", {X(72), X(80), X(77)}},
  });
}

TEST(Decoder, FunctionKeys) {
  check({
      {"\x1bOP", {X(59)}},   {"\x1bOQ", {X(60)}},   {"\x1bOR", {X(61)}},   {"\x1bOS", {X(62)}},
      {"\x1b[11~", {X(59)}}, {"\x1b[12~", {X(60)}}, {"\x1b[13~", {X(61)}}, {"\x1b[14~", {X(62)}},
      {"\x1b[15~", {X(63)}}, {"\x1b[17~", {X(64)}}, {"\x1b[18~", {X(65)}}, {"\x1b[19~", {X(66)}},
      {"\x1b[20~", {X(67)}}, {"\x1b[21~", {X(68)}}, {"\x1b[23~", {X(133)}}, {"\x1b[24~", {X(134)}},
      // The linux console.
      {"\x1b[[A", {X(59)}},  {"\x1b[[B", {X(60)}},  {"\x1b[[C", {X(61)}},  {"\x1b[[D", {X(62)}},
      {"\x1b[[E", {X(63)}},
  });
}

TEST(Decoder, ModifiedKeysInXtermForm) {
  check({
      {"\x1b[1;2P", {X(84)}},   {"\x1b[1;2S", {X(87)}},   {"\x1b[15;2~", {X(88)}},
      {"\x1b[21;2~", {X(93)}},  {"\x1b[1;5P", {X(94)}},   {"\x1b[15;5~", {X(98)}},
      {"\x1b[21;5~", {X(103)}}, {"\x1b[1;3P", {X(104)}},  {"\x1b[21;3~", {X(113)}},
      {"\x1b[23;2~", {X(135)}}, {"\x1b[24;2~", {X(136)}}, {"\x1b[23;5~", {X(137)}},
      {"\x1b[24;5~", {X(138)}}, {"\x1b[23;3~", {X(139)}}, {"\x1b[24;3~", {X(140)}},
      {"\x1bO2P", {X(84)}},  // older terminals put the modifier in SS3
      // Ctrl with the cursor keys.
      {"\x1b[1;5D", {X(115)}},  {"\x1b[1;5C", {X(116)}},  {"\x1b[1;5F", {X(117)}},
      {"\x1b[6;5~", {X(118)}},  {"\x1b[1;5H", {X(119)}},  {"\x1b[5;5~", {X(132)}},
      {"\x1b[1;5A", {X(141)}},  {"\x1b[1;5B", {X(145)}},
      // Alt with the arrows; Shift leaves them as they are, as on the PC,
      // but for Up and Down, and Ins and Del, which have codes of their own.
      {"\x1b[1;3A", {X(152)}},  {"\x1b[1;3D", {X(155)}},  {"\x1b[1;3C", {X(157)}},
      {"\x1b[1;3B", {X(160)}},  {"\x1b[1;2D", {X(75)}},   {"\x1b[1;2F", {X(79)}},
      {"\x1b[1;2A", {X(0xC8)}}, {"\x1b[1;2B", {X(0xD0)}}, {"\x1bO2A", {X(0xC8)}},
      {"\x1b[2;2~", {X(0xD2)}}, {"\x1b[3;2~", {X(0xD3)}},
      // Ctrl with Ins and Del.
      {"\x1b[2;5~", {X(146)}},  {"\x1b[3;5~", {X(147)}},  {"\x1b[3^", {X(147)}},
      // Several modifiers: Alt first, then Ctrl.
      {"\x1b[1;7S", {X(107)}},  {"\x1b[1;6D", {X(115)}},  {"\x1b[1;9P", {X(104)}},
      // rxvt.
      {"\x1bOd", {X(115)}},     {"\x1bOa", {X(141)}},     {"\x1b[5^", {X(132)}},
      {"\x1b[a", {X(0xC8)}},     {"\x1b[b", {X(0xD0)}},
  });
}

TEST(Decoder, AltKeys) {
  check({
      {"\x1b" "a", {X(30)}}, {"\x1b" "b", {X(48)}}, {"\x1b" "c", {X(46)}}, {"\x1b" "m", {X(50)}},
      {"\x1b" "n", {X(49)}}, {"\x1b" "q", {X(16)}}, {"\x1b" "w", {X(17)}}, {"\x1b" "z", {X(44)}},
      {"\x1b" "h", {X(35)}}, {"\x1b" "H", {X(35)}},
      {"\x1b" "A", {X(30)}}, {"\x1b" "o", {X(24)}}, {"\x1b" "p", {X(25)}}, {"\x1b" "x", {X(45)}},
      {"\x1b" "1", {X(120)}}, {"\x1b" "9", {X(128)}}, {"\x1b" "0", {X(129)}},
      {"\x1b" "-", {X(130)}}, {"\x1b" "=", {X(131)}},
      // ESC O, ESC P and ESC X start sequences; alone they are Alt keys.
      {"\x1bO", {X(24)}}, {"\x1bP", {X(25)}}, {"\x1bX", {X(45)}},
      // Alt+Backspace, whichever byte the terminal's Backspace sends.
      {"\x1b\x7f", {X(14)}}, {"\x1b\x08", {X(14)}}, {"\x1b\x7f\x7f", {X(14), K(8)}},
      // No PC code: swallowed, neither Esc nor the character.
      {"\x1b,", {}}, {"\x1b ", {}}, {"\x1b\r", {}}, {"\x1b[", {}}, {"\x1b]", {}},
      {"\x1b\xc3\xa9", {}},
  });
}

TEST(Decoder, UnknownSequencesAreSwallowedWhole) {
  check({
      {"\x1b[99;99X", {}},
      {"\x1b[?1;2c", {}},                       // device attributes
      {"\x1b[>41;380;0c", {}},                  // secondary device attributes
      {"\x1b[?2004$y", {}},                     // mode report
      {"\x1b[12;34R", {}},                      // cursor position
      {"a\x1b[12;34Hb", {K('a'), K('b')}},
      {"\x1b[99~", {}},
      {"\x1b[1;2;3A", {}},
      {"\x1b[1:2A", {}},
      {"\x1b[4 q", {}},
      {"\x1bO~", {}},
      {"\x1b[[Z", {}},
      {"\x1b[I\x1b[O", {}},                     // focus in, out
      {"\x1b[200~paste\x1b[201~", {K('p'), K('a'), K('s'), K('t'), K('e')}},
      {"\x1b]11;rgb:0000/0000/0000\x07z", {K('z')}},
      {"\x1b]0;title\x1b\\z", {K('z')}},
      {"\x1bP1$r0m\x1b\\z", {K('z')}},          // a DCS reply
      {"\x1b_apc\x1b\\\x1b^pm\x07z", {K('z')}},
      {"\x1b]0;broken\x1b[A", {X(72)}},         // a new sequence breaks a string off
      {"\x1b]" + std::string(3000, 'q') + "\x07z", {K('z')}},
      {"\x1b[" + std::string(200, '1') + "Az", {K('z')}},  // too long for a key
      // Broken off by a byte that cannot be in it: the byte is read afresh.
      {"\x1b[1;5\x01", {K(1)}},
      {"\x1b[1;\x7f", {K(8)}},
      {"\x1b[12\x1b[A", {X(72)}},
      {"\x1bO\x1b[B", {X(24), X(80)}},
      {"\x1b[[\x1b[C", {X(77)}},
  });
}

TEST(Decoder, Utf8BecomesCodePage437) {
  check({
      {"\xc3\xa9", {K(130)}},                   // é
      {"\xe2\x96\x91", {K(176)}},               // ░
      {"\xe2\x96\x88", {K(219)}},               // █
      {"\xc3\x9f\xc2\xbd", {K(225), K(171)}},   // ß ½
      {"\xe2\x82\xac", {}},                     // € has no byte
      {"\xf0\x9f\x98\x80", {}},                 // nor an emoji
      {"\xe2\x86\x92", {}},                     // → is byte 26, a control key: left out
      {"\xff\xfe\x80\xbf", {}},                 // invalid bytes
      {"\xc0\xaf\xe0\x80\xaf", {}},             // overlong forms
      {"\xed\xa0\x80", {}},                     // a surrogate
      {"\xf4\x90\x80\x80", {}},                 // above U+10FFFF
      {"\xc3" "a", {K('a')}},                   // cut off by the next character
      {"\xe2\x96" "a\xc3\xa9", {K('a'), K(130)}},
      {"\xc3", {}},                             // cut off at the end
      {"\xc3\x1b[A", {X(72)}},
  });
}

TEST(Decoder, LoneEscIsDecidedByTheTimeGiven) {
  Decoder d;
  InputEvent e;
  d.feed("\x1b", 0);
  EXPECT_FALSE(d.next(e, 0));
  EXPECT_EQ(d.held(), 1u);
  EXPECT_EQ(d.deadline(0), kEscapeDelayMs);
  EXPECT_EQ(d.deadline(20), kEscapeDelayMs - 20);
  EXPECT_FALSE(d.next(e, kEscapeDelayMs - 1));
  ASSERT_TRUE(d.next(e, kEscapeDelayMs));
  EXPECT_EQ(e, K(27));
  EXPECT_EQ(d.held(), 0u);
  EXPECT_EQ(d.deadline(kEscapeDelayMs), -1);
  EXPECT_FALSE(d.next(e, 1000));
}

TEST(Decoder, RestOfASequenceInTimeCompletesIt) {
  Decoder d;
  InputEvent e;
  d.feed("\x1b", 0);
  d.feed("[", 30);
  EXPECT_FALSE(d.next(e, 40)) << "the delay counts from the last byte";
  EXPECT_EQ(d.deadline(40), kEscapeDelayMs - 10);
  d.feed("A", 60);
  ASSERT_TRUE(d.next(e, 60));
  EXPECT_EQ(e, X(72));
  EXPECT_FALSE(d.next(e, 1000));
}

TEST(Decoder, EscThenLateCharacterIsEscAndTheCharacter) {
  Decoder d;
  InputEvent e;
  d.feed("\x1b", 0);
  d.feed("a", kEscapeDelayMs + 5);  // nobody asked in between
  Events got;
  while (d.next(e, kEscapeDelayMs + 5)) got.push_back(e);
  EXPECT_EQ(got, (Events{K(27), K('a')}));

  Decoder quick;
  quick.feed("\x1b", 0);
  quick.feed("a", 10);
  ASSERT_TRUE(quick.next(e, 10));
  EXPECT_EQ(e, X(30)) << "Alt+A";
}

TEST(Decoder, SequenceCutShortIsDropped) {
  for (std::string cut : {"\x1b[", "\x1b[1;5", "\x1b[<0;10;5", "\x1b[M\x20", "\x1bO2", "\x1b[[",
                          "\x1b]0;title", "\x1bP1$r", "\x1b]0;x\x1b", "\xe2\x96"}) {
    Decoder d;
    InputEvent e;
    d.feed(cut, 0);
    EXPECT_FALSE(d.next(e, 0)) << shown(cut);
    EXPECT_GE(d.deadline(0), 0) << shown(cut);
    EXPECT_FALSE(d.next(e, kEscapeDelayMs)) << shown(cut);
    EXPECT_EQ(d.held(), 0u) << shown(cut);
    EXPECT_EQ(d.deadline(kEscapeDelayMs), -1) << shown(cut);
    // What comes afterwards is read afresh.
    EXPECT_EQ(decode(d, "x\x1b[A", 100), (Events{K('x'), X(72)})) << shown(cut);
  }
}

TEST(Decoder, HeldBytesStayBounded) {
  Decoder d;
  d.feed("\x1b[", 0);
  for (int i = 0; i < 10000; ++i) {
    d.feed("1;", 0);
    ASSERT_LE(d.held(), 256u);
  }
  d.feed("~z", 0);
  EXPECT_EQ(decode(d, ""), (Events{K('z')}));
}

// ------------------------------------------------------------------ mouse

struct MouseStep {
  std::string bytes;
  Events want;
};

void check_mouse(const std::vector<MouseStep>& steps) {
  Decoder d;
  Millis t = 0;
  for (const MouseStep& s : steps) {
    EXPECT_EQ(decode(d, s.bytes, t), s.want) << "bytes: " << shown(s.bytes);
    t += 1000;
  }
}

TEST(Decoder, SgrMouseTracksTheHeldButtons) {
  check_mouse({
      {"\x1b[<35;12;6M", {M(11, 5, 0)}},        // motion, nothing held
      {"\x1b[<0;10;5M", {M(9, 4, 1)}},          // left press
      {"\x1b[<32;11;5M", {M(10, 4, 1)}},        // drag
      {"\x1b[<34;12;5M", {M(11, 4, 3)}},        // right pressed as well
      {"\x1b[<2;12;5m", {M(11, 4, 1)}},         // right released, left still held
      {"\x1b[<0;12;5m", {M(11, 4, 0)}},         // left released
      {"\x1b[<2;1;1M", {M(0, 0, 2)}},           // right
      {"\x1b[<1;1;1M", {M(0, 0, 6)}},           // and middle
      {"\x1b[<35;2;1M", {M(1, 0, 0)}},          // motion saying none is held
      {"\x1b[<16;3;3M", {M(2, 2, 1)}},          // Ctrl+left press
      {"\x1b[<64;3;3M\x1b[<65;3;3M", {}},       // wheel
      {"\x1b[<0;3;3m", {M(2, 2, 0)}},
      {"\x1b[<0;300;120M", {M(299, 119, 1)}},   // not clamped to the screen
      {"\x1b[<0;0;0m", {M(0, 0, 0)}},
      {"\x1b[<0;5M\x1b[<0;1;2;3M", {}},         // malformed
      {"\x1b[<0;4;4M\x1b[<32;5;4M\x1b[<0;5;4m", {M(3, 3, 1), M(4, 3, 1), M(4, 3, 0)}},
  });
}

std::string x10(int cb, int col1, int row1) {
  return std::string("\x1b[M") + static_cast<char>(cb + 32) + static_cast<char>(col1 + 32) +
         static_cast<char>(row1 + 32);
}

TEST(Decoder, X10AndRxvtMouseReports) {
  check_mouse({
      {x10(0, 10, 5), {M(9, 4, 1)}},
      {x10(32, 11, 6), {M(10, 5, 1)}},          // drag
      {x10(3, 11, 6), {M(10, 5, 0)}},           // release: no button named
      {x10(2, 1, 1), {M(0, 0, 2)}},
      {x10(3, 1, 1), {M(0, 0, 0)}},
      {x10(64, 1, 1), {}},                      // wheel
      {x10(35, 80, 25), {M(79, 24, 0)}},
      {x10(0, 223, 1), {M(222, 0, 1)}},         // the highest column it can say
      {x10(3, 1, 1) + "\x1b[A", {M(0, 0, 0), X(72)}},
      {std::string("\x1b[M\x1b\x1b\x1b") + "z", {K('z')}},  // any three bytes belong to it
      {"\x1b[32;10;5M", {M(9, 4, 1)}},          // rxvt 1015
      {"\x1b[35;10;5M", {M(9, 4, 0)}},
  });
}

// ------------------------------------------------------------- terminfo

TEST(Decoder, TerminfoSequencesAreAdded) {
  Decoder d;
  d.add_sequence("\x1b[25~", X(86));           // a terminal's own Shift+F3
  d.add_sequence("\x1b[2$", X(82));            // rxvt's Shift+Ins, a final the grammar reads past
  d.add_sequence("\x1bOA", X(141));            // terminfo wins over the built-in meaning
  d.add_sequence("\x1b" "f", X(66));
  EXPECT_EQ(decode(d, "\x1b[25~"), (Events{X(86)}));
  EXPECT_EQ(decode(d, "\x1bOA\x1b[A"), (Events{X(141), X(72)}));
  EXPECT_EQ(decode(d, "\x1b" "f"), (Events{X(66)}));
  d.feed("\x1b[2$", 5000);
  InputEvent e;
  ASSERT_TRUE(d.next(e, 5000)) << "decided at once, without waiting";
  EXPECT_EQ(e, X(82));
  EXPECT_EQ(d.held(), 0u);
}

TEST(Decoder, TerminfoSequencesThatWouldBreakOthersAreLeftOut) {
  Decoder d;
  for (const char* s : {"\x1b[", "\x1bO", "\x1b[1", "\x1b[M", "\x1b[<", "\x1b", "a", "\x7f",
                        "\x1b\x1b", "\x1b]0"})
    d.add_sequence(s, X(59));
  d.add_sequence("\x1b[9~", InputEvent::mouse(1, 1, 1));  // not a key
  d.add_sequence("\x1b[9~", K(300));                      // not a PC code
  EXPECT_EQ(decode(d, "\x1b[1;5A\x1b[11~\x1bOB\x1b[9~a\x7f"), (Events{X(141), X(59), X(80), K('a'), K(8)}));
  EXPECT_EQ(decode(d, x10(0, 2, 2) + "\x1b[<0;3;3m"), (Events{M(1, 1, 1), M(2, 2, 0)}));
  EXPECT_EQ(decode(d, "\x1b"), (Events{K(27)}));
}

// A copy taken in the middle of a sequence goes on from there on its own:
// what one is fed never shows in the other.
TEST(Decoder, ACopyHasStateOfItsOwn) {
  Decoder a;
  a.add_sequence("\x1b[25~", X(86));
  a.feed("\x1b[2", 1000);
  Decoder b = a;
  b.add_sequence("\x1b[26~", X(87));
  b.feed("5~", 1000);
  EXPECT_EQ(decode(b, ""), (Events{X(86)}));
  EXPECT_EQ(a.held(), 3u) << "the original still holds its part";
  a.feed("A", 1000);
  EXPECT_EQ(decode(a, ""), (Events{}));  // ESC [ 2 A: an unknown sequence, dropped whole
  EXPECT_EQ(decode(a, "\x1b[26~"), (Events{})) << "a key string added to the copy only";
  EXPECT_EQ(decode(b, "\x1b[26~"), (Events{X(87)}));
  Decoder c;
  c = b;
  c.feed("\x1b", 2000);
  EXPECT_EQ(b.held(), 0u);
  EXPECT_EQ(c.held(), 1u);
}

}  // namespace
