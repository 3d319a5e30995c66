// The device behind the console: a real terminal (src/terminal) or
// a scripted headless host in the tests.  The console and the mouse driver
// call it; it shows the frames the console builds and hands its input,
// event by event, to pc::deliver (console/input.h).
#pragma once

#include "console/frame.h"

namespace pc {

class Host {
 public:
  virtual ~Host() = default;

  // Shows a frame: the text memory, the cursor and the mouse pointer.
  // Called before every wait for input, so many writes reach the device in
  // one update.
  virtual void present(const Frame& frame) = 0;

  // Shows the console's current frame.
  void present();

  // Waits at most timeout_ms (-1: without limit) for input and hands what
  // arrived, event by event, to pc::deliver.  Returns at once when input is
  // already there.
  virtual void pump(int timeout_ms) = 0;

  // Sounds the bell.
  virtual void beep() = 0;

  // The console changed text mode; rows is 25 or 50.
  virtual void mode_changed(int rows) = 0;

  // Whether the device shows colours (otherwise the console runs in the
  // monochrome mode 7).
  virtual bool has_colour() = 0;

  // Mouse buttons the device reports; 0 when it has no mouse.
  virtual int mouse_buttons() = 0;

  // Switches mouse reporting on or off (the driver's reset and its end).
  virtual void mouse_enable(bool on) = 0;

  // Gives the terminal back in its normal mode for an excursion (the command
  // shell) and takes it again afterwards with a full repaint.
  virtual void suspend() = 0;
  virtual void resume() = 0;
};

// The host in use; a null host that shows nothing and never has input is in
// place until one is set.
void set_host(Host* host);
Host& host();

}  // namespace pc
