// Code page 437: the glyph shown for every byte and the byte of a typed
// character.
#include "model/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Bytes 0 and 255 stay out of the loop because both show a space, and from_unicode answers 32 for
// a space, so neither could come back as itself.
TEST(Cp437, EveryByteButTheBlanksRoundTrips) {
  for (int b = 1; b < 255; ++b)
    EXPECT_EQ(cp437::from_unicode(cp437::kGlyph[b]), b) << "byte " << b;
}

TEST(Cp437, NulAndByte255AreBlanks) {
  EXPECT_EQ(cp437::kGlyph[0], U' ');
  EXPECT_EQ(cp437::kGlyph[255], U' ');
  EXPECT_EQ(cp437::from_unicode(U' '), 32) << "a typed space is a space, not a blank byte";
}

TEST(Cp437, GlyphsAreDistinct) {
  std::set<char32_t> seen;
  // insert gives second == false for a glyph already seen. Byte 32 holds the space within this
  // range, so taking in 0 or 255 would fail as a repeat.
  for (int b = 1; b < 255; ++b)
    EXPECT_TRUE(seen.insert(cp437::kGlyph[b]).second) << "byte " << b << " repeats a glyph";
}

TEST(Cp437, KnownGlyphs) {
  struct Case {
    int byte;
    char32_t glyph;
  } cases[] = {
      {1, U'☺'},   {7, U'•'},   {13, U'♪'},  {24, U'↑'},  {27, U'←'},  {30, U'▲'},
      {31, U'▼'},  {65, U'A'},  {92, U'\\'}, {127, U'⌂'}, {128, U'Ç'}, {130, U'é'},
      {158, U'₧'}, {176, U'░'}, {177, U'▒'}, {178, U'▓'}, {179, U'│'}, {196, U'─'},
      {201, U'╔'}, {205, U'═'}, {187, U'╗'}, {200, U'╚'}, {188, U'╝'}, {186, U'║'},
      {219, U'█'}, {223, U'▀'}, {224, U'α'}, {225, U'ß'}, {227, U'π'}, {230, U'µ'},
      {248, U'°'}, {249, U'∙'}, {250, U'·'}, {253, U'²'}, {254, U'■'},
  };
  for (const Case& c : cases) EXPECT_EQ(cp437::kGlyph[c.byte], c.glyph) << "byte " << c.byte;
}

// The result for no match is -1, not 0, since 0 is itself a byte. U+00C0 shows that a code point
// below 256 is not taken as a byte value.
TEST(Cp437, CharactersOutsideTheSetHaveNoByte) {
  for (char32_t cp : {U'€', U'\u00C0', U'\u4E2D', U'\U0001F600', U'\u0000', U'\u00FE'})
    EXPECT_EQ(cp437::from_unicode(cp), -1) << "U+" << std::hex << static_cast<unsigned>(cp);
}

// These go one way only: beta gives 225, but kGlyph[225] is the sharp s.
TEST(Cp437, LookAlikesTakeTheSharedGlyph) {
  EXPECT_EQ(cp437::from_unicode(U'\u03B2'), 225);  // beta drawn as sharp s
  EXPECT_EQ(cp437::from_unicode(U'\u03BC'), 230);  // mu drawn as micro
  EXPECT_EQ(cp437::from_unicode(U'\u2126'), 234);  // ohm sign drawn as Omega
  EXPECT_EQ(cp437::from_unicode(U'\u00A0'), 255);  // no-break space
}

}  // namespace
