#include "dialogs/box.h"

#include "console/console.h"
#include "dialogs/dialogs.h"
#include "mouse/mouse.h"

using namespace pc;
using namespace layout;

namespace {

constexpr int kShadowAttr = 8;

// The shadow goes straight into the text memory, attribute bytes only.
void draw_shadow() {
  for (int x = kBoxLeft + 2; x <= kBoxRight + 1; ++x) cell_attr(x, kBoxBottom + 1) = kShadowAttr;
  for (int y = kBoxTop + 1; y <= kBoxBottom; ++y) cell_attr(kBoxRight + 1, y) = kShadowAttr;
}

// The rectangle saved: the box, or the box and its shadow.
int saved_right(bool shadow) { return shadow ? kBoxRight + 1 : kBoxRight; }
int saved_bottom(bool shadow) { return shadow ? kBoxBottom + 1 : kBoxBottom; }

}  // namespace

void list_window() {
  window(kListWindowLeft, kListWindowTop, kListWindowRight, kListWindowBottom);
  textattr(kListAttr);
}

Box::Box(bool shadow) : shadow_(shadow) {
  Mhide();
  _setcursortype(NOCURSOR);
  window(kBoxLeft, kBoxTop, kBoxRight, kBoxBottom);
  gettext(kBoxLeft, kBoxTop, saved_right(shadow_), saved_bottom(shadow_), beneath_);
  textattr(kBoxAttr);
  clear();
  if (shadow_) draw_shadow();
}

void Box::clear() {
  clrscr();
  cs_border(kBoxLeft, kBoxTop, kBoxRight, kBoxBottom);
}

void Box::close() {
  puttext(kBoxLeft, kBoxTop, saved_right(shadow_), saved_bottom(shadow_), beneath_);
  list_window();
}
