// The PC scan codes that follow the 0 of an extended key, as the keyboard
// BIOS reports them: the plain keys, and with Shift, Ctrl or Alt where the
// PC gives them codes of their own (Shift leaves the grey keys unchanged).
#pragma once

namespace pc {

enum Scan : int {
  kScanCtrlAt = 3,  // Ctrl+@, the key that types a NUL
  kScanAltBackspace = 14,
  kScanBackTab = 15,
  kScanF1 = 59,
  kScanF2,
  kScanF3,
  kScanF4,
  kScanF5,
  kScanF6,
  kScanF7,
  kScanF8,
  kScanF9,
  kScanF10,
  kScanHome = 71,
  kScanUp = 72,
  kScanPgUp = 73,
  kScanLeft = 75,
  kScanRight = 77,
  kScanEnd = 79,
  kScanDown = 80,
  kScanPgDn = 81,
  kScanIns = 82,
  kScanDel = 83,
  kScanShiftF1 = 84,  // to Shift+F10, 93
  kScanCtrlF1 = 94,   // to Ctrl+F10, 103
  kScanAltF1 = 104,   // to Alt+F10, 113
  kScanCtrlLeft = 115,
  kScanCtrlRight = 116,
  kScanCtrlEnd = 117,
  kScanCtrlPgDn = 118,
  kScanCtrlHome = 119,
  kScanAlt1 = 120,  // to Alt+9, 128
  kScanAlt0 = 129,
  kScanAltMinus = 130,
  kScanAltEquals = 131,
  kScanCtrlPgUp = 132,
  kScanF11 = 133,
  kScanF12,
  kScanShiftF11,
  kScanShiftF12,
  kScanCtrlF11,
  kScanCtrlF12,
  kScanAltF11,
  kScanAltF12,
  kScanCtrlUp = 141,
  kScanCtrlDown = 145,
  kScanCtrlIns = 146,
  kScanCtrlDel = 147,
  kScanAltHome = 151,
  kScanAltUp = 152,
  kScanAltPgUp = 153,
  kScanAltLeft = 155,
  kScanAltRight = 157,
  kScanAltEnd = 159,
  kScanAltDown = 160,
  kScanAltPgDn = 161,
  kScanAltIns = 162,
  kScanAltDel = 163,
  // The PC gives Shift+Up, Shift+Down, Shift+Ins and Shift+Del the plain
  // key's code and leaves the Shift to the keyboard's flags, which a program
  // reads apart from the key (and which a key typed ahead no longer has).
  // Here a key is its codes alone, so these four, which the bank screen
  // tells from the plain keys, have codes of their own: the plain key's with
  // bit 7 set, a range the BIOS never gives.
  kScanShiftUp = kScanUp | 0x80,
  kScanShiftDown = kScanDown | 0x80,
  kScanShiftIns = kScanIns | 0x80,
  kScanShiftDel = kScanDel | 0x80,
};

// Alt and a letter give the letter key's own scan code.
constexpr int kScanAltH = 35;
constexpr int kScanAltM = 50;

// The n-th function key (1 to 10), plain and with Shift, Ctrl or Alt.
constexpr int scan_f(int n) { return kScanF1 + n - 1; }
constexpr int scan_shift_f(int n) { return kScanShiftF1 + n - 1; }
constexpr int scan_ctrl_f(int n) { return kScanCtrlF1 + n - 1; }
constexpr int scan_alt_f(int n) { return kScanAltF1 + n - 1; }

}  // namespace pc
