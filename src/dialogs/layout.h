// Where things stand on the 80 x 25 screen, in 1-based screen cells: the
// list window the main screen works in, and the box that the dialogs, the
// ten-code lookup and the frequency search open over it.
#pragma once

#include <cstddef>

namespace layout {

// The list window, inside the main screen's frame, and its text attribute:
// every box gives the screen back in this state.
constexpr int kListWindowLeft = 2, kListWindowTop = 2, kListWindowRight = 79, kListWindowBottom = 24;
constexpr int kListAttr = 3;

// The box, and the attribute it is drawn in.
constexpr int kBoxLeft = 25, kBoxTop = 10, kBoxRight = 53, kBoxBottom = 13;
constexpr int kBoxAttr = 30;

// Bytes of text memory under the box, and under the box with its shadow
// (one column to the right, one row below).
constexpr std::size_t kBoxBytes = (kBoxRight - kBoxLeft + 1) * (kBoxBottom - kBoxTop + 1) * 2;
constexpr std::size_t kShadowedBoxBytes = (kBoxRight - kBoxLeft + 2) * (kBoxBottom - kBoxTop + 2) * 2;

// A question of two lines: the same box one row taller, and the bytes under
// it with its shadow.
constexpr int kTallBoxBottom = kBoxBottom + 1;
constexpr std::size_t kShadowedTallBoxBytes = (kBoxRight - kBoxLeft + 2) * (kTallBoxBottom - kBoxTop + 2) * 2;

}  // namespace layout
