#include "console/input.h"

#include "console/console.h"

namespace pc {
namespace {
MouseInput* registered = nullptr;
}  // namespace

void set_mouse_input(MouseInput* mouse) { registered = mouse; }
MouseInput* mouse_input() { return registered; }

void deliver(const term::InputEvent& event, bool mouse_reporting) {
  if (event.kind == term::InputEvent::Kind::Mouse) {
    if (mouse_reporting && registered) registered->take({event.col, event.row, event.buttons});
  } else if (event.code == 0) {
    push_extended(event.scan);
  } else {
    push_key(event.code);
  }
}

}  // namespace pc
