/*
 * Opens a framed box over the main screen and takes it away again. The constructor copies the
 * cells beneath into beneath_ before it draws, and close() writes that copy back and selects the
 * list window. There is no destructor to do this, so the owner must call close().
 */
#include "dialogs/box.h"

#include "console/console.h"
#include "dialogs/dialogs.h"
#include "mouse/mouse.h"

using namespace pc;
using namespace layout;

namespace {

constexpr int kShadowAttr = 8;

// The shadow goes straight into the text memory, attribute bytes only.
void draw_shadow(int bottom) {
  // The bottom strip starts two columns in and the right strip one row down, which makes the
  // shadow look offset.
  for (int x = kBoxLeft + 2; x <= kBoxRight + 1; ++x) cell_attr(x, bottom + 1) = kShadowAttr;
  for (int y = kBoxTop + 1; y <= bottom; ++y) cell_attr(kBoxRight + 1, y) = kShadowAttr;
}

// The rectangle saved: the box, or the box and its shadow.
int saved_right(bool shadow) { return shadow ? kBoxRight + 1 : kBoxRight; }
int saved_bottom(bool shadow, int bottom) { return shadow ? bottom + 1 : bottom; }

}  // namespace

void list_window() {
  window(kListWindowLeft, kListWindowTop, kListWindowRight, kListWindowBottom);
  textattr(kListAttr);
}

Box::Box(bool shadow, bool tall) : shadow_(shadow), bottom_(tall ? kTallBoxBottom : kBoxBottom) {
  Mhide();
  _setcursortype(NOCURSOR);
  window(kBoxLeft, kBoxTop, kBoxRight, bottom_);
  gettext(kBoxLeft, kBoxTop, saved_right(shadow_), saved_bottom(shadow_, bottom_), beneath_);
  textattr(kBoxAttr);
  clear();
  if (shadow_) draw_shadow(bottom_);
}

void Box::clear() {
  clrscr();
  cs_border(kBoxLeft, kBoxTop, kBoxRight, bottom_);
}

void Box::close() {
  puttext(kBoxLeft, kBoxTop, saved_right(shadow_), saved_bottom(shadow_, bottom_), beneath_);
  list_window();
}
