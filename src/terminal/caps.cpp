#include "terminal/caps.h"

#include <unistd.h>

#include "console/keys.h"

#include <curses.h>  // last: its macros would mangle the names above
#include <term.h>

namespace platform::terminal {
namespace {

std::string cap(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  return s;
}

std::string cap_param(const char* name, int a, int b) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  char* r = tiparm(s, a, b);
  return r ? std::string(r) : std::string();
}

// Terminal families whose emulators report the mouse in the xterm way even
// where their terminfo entry has no kmous.
bool mouse_family(const std::string& t) {
  static const char* const kFamilies[] = {"xterm", "screen", "tmux", "rxvt", "kitty", "alacritty", "foot",
                                          "wezterm", "vte", "gnome", "konsole", "putty", "st-", "iterm"};
  for (const char* f : kFamilies)
    if (t.rfind(f, 0) == 0) return true;
  return false;
}

struct KeyCap {
  const char* cap;
  int scan;
};
// kUP5 to kNXT5 are ncurses' extended names for the Ctrl forms of the
// cursor keys; kri and kind (scroll back and forward) are Shift+Up and
// Shift+Down, kIC and kDC Shift+Ins and Shift+Del, and the extended kUP3,
// kDN3, kIC5 and kDC5 Alt+Up, Alt+Down, Ctrl+Ins and Ctrl+Del.
constexpr KeyCap kKeyCaps[] = {
    {"kcuu1", pc::kScanUp},       {"kcud1", pc::kScanDown},      {"kcub1", pc::kScanLeft},
    {"kcuf1", pc::kScanRight},    {"khome", pc::kScanHome},      {"kend", pc::kScanEnd},
    {"kpp", pc::kScanPgUp},       {"knp", pc::kScanPgDn},        {"kich1", pc::kScanIns},
    {"kdch1", pc::kScanDel},      {"kcbt", pc::kScanBackTab},    {"kf1", pc::kScanF1},
    {"kf2", pc::kScanF2},         {"kf3", pc::kScanF3},          {"kf4", pc::kScanF4},
    {"kf5", pc::kScanF5},         {"kf6", pc::kScanF6},          {"kf7", pc::kScanF7},
    {"kf8", pc::kScanF8},         {"kf9", pc::kScanF9},          {"kf10", pc::kScanF10},
    {"kf11", pc::kScanF11},       {"kf12", pc::kScanF12},        {"kslt", pc::kScanEnd},
    {"kfnd", pc::kScanHome},      {"kUP5", pc::kScanCtrlUp},     {"kDN5", pc::kScanCtrlDown},
    {"kLFT5", pc::kScanCtrlLeft}, {"kRIT5", pc::kScanCtrlRight}, {"kHOM5", pc::kScanCtrlHome},
    {"kEND5", pc::kScanCtrlEnd},  {"kPRV5", pc::kScanCtrlPgUp},  {"kNXT5", pc::kScanCtrlPgDn},
    {"kri", pc::kScanShiftUp},    {"kind", pc::kScanShiftDown},  {"kIC", pc::kScanShiftIns},
    {"kDC", pc::kScanShiftDel},   {"kUP3", pc::kScanAltUp},      {"kDN3", pc::kScanAltDown},
    {"kIC5", pc::kScanCtrlIns},   {"kDC5", pc::kScanCtrlDel},
};

}  // namespace

std::string Capabilities::cup(int y, int x) const { return cap_param("cup", y, x); }

bool Capabilities::direct_output() const {
  return utf8 && colour && colours >= 16 && !direct_colour && xenl && has_cup && !fg[0].empty() && !bg[0].empty() &&
         !sgr0.empty() && !clear.empty();
}

Capabilities gather_capabilities(const std::string& term_name, bool utf8) {
  Capabilities c;
  c.name = term_name;
  c.utf8 = utf8;
  if (has_colors()) {
    c.colours = COLORS;
    c.colour_pairs = COLOR_PAIRS;
    c.direct_colour = c.colours > 256;
    c.colour = c.colours >= 8 && c.colour_pairs >= 16;
  }
  c.xenl = tigetflag(const_cast<char*>("xenl")) > 0;
  c.has_cup = !cap("cup").empty();
  c.sgr0 = cap("sgr0");
  c.op = cap("op");
  c.blink = cap("blink");
  c.cnorm = cap("cnorm");
  c.clear = cap("clear");
  c.rmcup = cap("rmcup");
  c.sgr_reset = c.sgr0 + c.op;
  for (int i = 0; i < 16; ++i) c.fg[static_cast<std::size_t>(i)] = cap_param("setaf", pc_to_ansi(i & 7) + (i & 8), 0);
  for (int i = 0; i < 8; ++i) c.bg[static_cast<std::size_t>(i)] = cap_param("setab", pc_to_ansi(i), 0);
  for (int n = 1; n < pc::kColumns; ++n) c.right[static_cast<std::size_t>(n)] = cap_param("cuf", n, 0);
  if (tigetflag(const_cast<char*>("bce")) > 0)
    for (int n = 1; n <= pc::kColumns; ++n) c.erase[static_cast<std::size_t>(n)] = cap_param("ech", n, 0);

  bool has_kmous = !cap("kmous").empty();
  c.mouse_buttons = (has_kmous || mouse_family(term_name)) ? 3 : 0;
  // The Linux console's terminfo names a mouse key, but the console reports
  // the mouse only through the system's mouse service (gpm).
  if (term_name.rfind("linux", 0) == 0 && access("/dev/gpmctl", F_OK) != 0) c.mouse_buttons = 0;

  for (const KeyCap& k : kKeyCaps) {
    std::string s = cap(k.cap);
    // A key string has to start with Esc to be told from typed text.
    if (s.size() >= 2 && s[0] == '\x1b') c.keys.emplace_back(s, k.scan);
  }
  return c;
}

}  // namespace platform::terminal
