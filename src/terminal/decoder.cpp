#include "terminal/decoder.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string_view>

#include "console/keys.h"
#include "model/cp437.h"
#include "model/utf8.h"

// How the byte stream is cut up: every item starts at the front of the held
// buffer and is one of
//   - a plain byte below 0x80: a character or a control key;
//   - a UTF-8 character: its code page 437 byte, if there is one;
//   - ESC alone (decided by time), ESC + a character (Alt+key), or a
//     sequence: CSI (ESC [ parameters, intermediates, final byte 0x40-0x7E),
//     SS3 (ESC O, optional parameters, one final byte), the linux console's
//     ESC [ [ x, the X10 mouse report ESC [ M and three bytes, or a string
//     (OSC, DCS, APC, PM, SOS) that runs to BEL or ESC \.  A string is
//     skipped without being kept, so its length costs no memory; like any
//     sequence it ends when nothing more comes within the Esc delay.
// The grammar only finds where an item ends; what a complete sequence means
// comes from the tables below.  A sequence the tables do not know is dropped
// whole, so a terminal's reply or an unknown key never reads as typing.
namespace term {

namespace {

using namespace pc;

constexpr std::uint8_t kEsc = 0x1B;

// A CSI longer than this is no key; the rest of it is skipped unbuffered.
constexpr std::size_t kMaxSequence = 64;
// Longest terminfo key string accepted.
constexpr std::size_t kMaxAdded = 32;

// ---------------------------------------------------------------- PC keys

enum Key : std::uint8_t {
  kNone, kUp, kDown, kRight, kLeft, kHome, kEnd, kPgUp, kPgDn, kIns, kDel,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12, kBackTab,
  kKeyCount
};

enum Mod : std::uint8_t { kPlain, kShift, kCtrl, kAlt };

// The PC scan code of each key, plain / with Shift / Ctrl / Alt, as the PC
// keyboard BIOS reports them (Shift leaves the grey keys unchanged), but for
// Shift+Up, Shift+Down, Shift+Ins and Shift+Del, which the bank screen tells
// from the plain keys and which therefore have codes of their own (keys.h).
constexpr std::uint8_t kPcScan[kKeyCount][4] = {
    /* kNone    */ {0, 0, 0, 0},
    /* kUp      */ {kScanUp, kScanShiftUp, kScanCtrlUp, kScanAltUp},
    /* kDown    */ {kScanDown, kScanShiftDown, kScanCtrlDown, kScanAltDown},
    /* kRight   */ {kScanRight, kScanRight, kScanCtrlRight, kScanAltRight},
    /* kLeft    */ {kScanLeft, kScanLeft, kScanCtrlLeft, kScanAltLeft},
    /* kHome    */ {kScanHome, kScanHome, kScanCtrlHome, kScanAltHome},
    /* kEnd     */ {kScanEnd, kScanEnd, kScanCtrlEnd, kScanAltEnd},
    /* kPgUp    */ {kScanPgUp, kScanPgUp, kScanCtrlPgUp, kScanAltPgUp},
    /* kPgDn    */ {kScanPgDn, kScanPgDn, kScanCtrlPgDn, kScanAltPgDn},
    /* kIns     */ {kScanIns, kScanShiftIns, kScanCtrlIns, kScanAltIns},
    /* kDel     */ {kScanDel, kScanShiftDel, kScanCtrlDel, kScanAltDel},
    /* kF1      */ {scan_f(1), scan_shift_f(1), scan_ctrl_f(1), scan_alt_f(1)},
    /* kF2      */ {scan_f(2), scan_shift_f(2), scan_ctrl_f(2), scan_alt_f(2)},
    /* kF3      */ {scan_f(3), scan_shift_f(3), scan_ctrl_f(3), scan_alt_f(3)},
    /* kF4      */ {scan_f(4), scan_shift_f(4), scan_ctrl_f(4), scan_alt_f(4)},
    /* kF5      */ {scan_f(5), scan_shift_f(5), scan_ctrl_f(5), scan_alt_f(5)},
    /* kF6      */ {scan_f(6), scan_shift_f(6), scan_ctrl_f(6), scan_alt_f(6)},
    /* kF7      */ {scan_f(7), scan_shift_f(7), scan_ctrl_f(7), scan_alt_f(7)},
    /* kF8      */ {scan_f(8), scan_shift_f(8), scan_ctrl_f(8), scan_alt_f(8)},
    /* kF9      */ {scan_f(9), scan_shift_f(9), scan_ctrl_f(9), scan_alt_f(9)},
    /* kF10     */ {scan_f(10), scan_shift_f(10), scan_ctrl_f(10), scan_alt_f(10)},
    /* kF11     */ {kScanF11, kScanShiftF11, kScanCtrlF11, kScanAltF11},
    /* kF12     */ {kScanF12, kScanShiftF12, kScanCtrlF12, kScanAltF12},
    /* kBackTab */ {kScanBackTab, kScanBackTab, kScanBackTab, kScanBackTab},
};

// Final byte of CSI / SS3 key sequences: ESC [ A, ESC O A, ESC [ 1 ; 5 A.
struct LetterKey {
  char final;
  Key key;
};
constexpr LetterKey kLetterKeys[] = {
    {'A', kUp}, {'B', kDown}, {'C', kRight}, {'D', kLeft}, {'H', kHome}, {'F', kEnd},
    {'P', kF1}, {'Q', kF2},   {'R', kF3},    {'S', kF4},   {'Z', kBackTab},
};

// Number of ESC [ n ~ sequences (VT220 style, used by xterm, tmux, linux).
struct TildeKey {
  int number;
  Key key;
};
constexpr TildeKey kTildeKeys[] = {
    {1, kHome}, {2, kIns},  {3, kDel},  {4, kEnd},  {5, kPgUp}, {6, kPgDn},
    {7, kHome}, {8, kEnd},  {11, kF1},  {12, kF2},  {13, kF3},  {14, kF4},
    {15, kF5},  {17, kF6},  {18, kF7},  {19, kF8},  {20, kF9},  {21, kF10},
    {23, kF11}, {24, kF12},
};

// Whole sequences that the CSI / SS3 rules above do not cover.
struct Fixed {
  std::string_view bytes;
  InputEvent event;
};
const Fixed kFixed[] = {
    // The linux console's function keys.
    {"\x1b[[A", InputEvent::extended(kScanF1)},
    {"\x1b[[B", InputEvent::extended(kScanF2)},
    {"\x1b[[C", InputEvent::extended(kScanF3)},
    {"\x1b[[D", InputEvent::extended(kScanF4)},
    {"\x1b[[E", InputEvent::extended(kScanF5)},
    // rxvt: Shift+arrows (the PC has no separate code for Left and Right)
    // and Ctrl+arrows.
    {"\x1b[a", InputEvent::extended(kScanShiftUp)},
    {"\x1b[b", InputEvent::extended(kScanShiftDown)},
    {"\x1b[c", InputEvent::extended(kScanRight)},
    {"\x1b[d", InputEvent::extended(kScanLeft)},
    {"\x1bOa", InputEvent::extended(kScanCtrlUp)},
    {"\x1bOb", InputEvent::extended(kScanCtrlDown)},
    {"\x1bOc", InputEvent::extended(kScanCtrlRight)},
    {"\x1bOd", InputEvent::extended(kScanCtrlLeft)},
    // The keypad in application mode.
    {"\x1bOM", InputEvent::key(13)},
    {"\x1bOj", InputEvent::key('*')},
    {"\x1bOk", InputEvent::key('+')},
    {"\x1bOl", InputEvent::key(',')},
    {"\x1bOm", InputEvent::key('-')},
    {"\x1bOn", InputEvent::key('.')},
    {"\x1bOo", InputEvent::key('/')},
    {"\x1bOp", InputEvent::key('0')},
    {"\x1bOq", InputEvent::key('1')},
    {"\x1bOr", InputEvent::key('2')},
    {"\x1bOs", InputEvent::key('3')},
    {"\x1bOt", InputEvent::key('4')},
    {"\x1bOu", InputEvent::key('5')},
    {"\x1bOv", InputEvent::key('6')},
    {"\x1bOw", InputEvent::key('7')},
    {"\x1bOx", InputEvent::key('8')},
    {"\x1bOy", InputEvent::key('9')},
    {"\x1bOX", InputEvent::key('=')},
};

// Alt+letter: the PC scan code of the letter's key (scan code set 1).
constexpr std::uint8_t kAltLetter[26] = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // A-M
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // N-Z
};

// Alt + a character typed after ESC; nullopt when the PC has no code.
std::optional<InputEvent> alt_key(std::uint8_t c) {
  if (c >= 'a' && c <= 'z') return InputEvent::extended(kAltLetter[c - 'a']);
  if (c >= 'A' && c <= 'Z') return InputEvent::extended(kAltLetter[c - 'A']);
  if (c >= '1' && c <= '9') return InputEvent::extended(kScanAlt1 + (c - '1'));
  if (c == '0') return InputEvent::extended(kScanAlt0);
  if (c == '-') return InputEvent::extended(kScanAltMinus);
  if (c == '=') return InputEvent::extended(kScanAltEquals);
  if (c == 127 || c == 8) return InputEvent::extended(kScanAltBackspace);  // either Backspace
  return std::nullopt;
}

// A plain byte below 0x80 (ESC excepted).
InputEvent byte_key(std::uint8_t c) {
  if (c == 0) return InputEvent::extended(kScanCtrlAt);
  if (c == 127) return InputEvent::key(8);      // the Backspace key
  return InputEvent::key(c);
}

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).  The PC
// has one code per key for each of Shift, Ctrl and Alt; Alt wins, then Ctrl,
// as on the PC keyboard.
Mod modifier(long m) {
  if (m < 2) return kPlain;
  long bits = m - 1;
  if (bits & (2 | 8)) return kAlt;
  if (bits & 4) return kCtrl;
  if (bits & 1) return kShift;
  return kPlain;
}

std::optional<InputEvent> pc_key(Key k, Mod m) {
  if (k == kNone) return std::nullopt;
  return InputEvent::extended(kPcScan[k][m]);
}

Key letter_key(std::uint8_t final) {
  for (const LetterKey& l : kLetterKeys)
    if (l.final == static_cast<char>(final)) return l.key;
  return kNone;
}

Key tilde_key(long n) {
  for (const TildeKey& t : kTildeKeys)
    if (t.number == n) return t.key;
  return kNone;
}

// ------------------------------------------------------------ sequences

// The parts of a CSI or SS3 sequence.
struct Parsed {
  std::uint8_t marker = 0;  // private marker '<', '=', '>', '?' or 0
  std::array<long, 8> param{};
  int count = 0;            // parameters given (an empty one counts, as 0)
  bool intermediates = false;
  bool malformed = false;
};

// Parses the bytes between the introducer and the final byte.
Parsed parse(std::string_view body) {
  Parsed p;
  std::size_t i = 0;
  if (!body.empty() && body[0] >= 0x3C && body[0] <= 0x3F) p.marker = static_cast<std::uint8_t>(body[i++]);
  if (i < body.size()) p.count = 1;
  for (; i < body.size(); ++i) {
    auto c = static_cast<std::uint8_t>(body[i]);
    if (c >= '0' && c <= '9') {
      if (p.intermediates) p.malformed = true;
      if (p.count <= static_cast<int>(p.param.size())) {
        long& v = p.param[p.count - 1];
        v = std::min(v * 10 + (c - '0'), 9999999L);  // saturates: no overflow
      }
    } else if (c == ';') {
      if (p.intermediates) p.malformed = true;
      ++p.count;
    } else if (c >= 0x20 && c <= 0x2F) {
      p.intermediates = true;
    } else {
      p.malformed = true;  // ':' sub-parameters or a second marker
    }
  }
  return p;
}

long param(const Parsed& p, int i, long fallback) {
  if (i >= p.count || i >= static_cast<int>(p.param.size()) || p.param[i] == 0) return fallback;
  return p.param[i];
}

}  // namespace

// ------------------------------------------------------------------ state

struct Decoder::Impl {
  enum class Skip : std::uint8_t { None, Csi, String, StringEsc };

  // The result of looking at the front of the buffer.
  struct Scan {
    enum class Kind : std::uint8_t { Need, Done, Skip } kind = Kind::Need;
    std::size_t len = 0;                // bytes the item takes
    std::optional<InputEvent> event;    // Done: what it gives, if anything
    Skip skip = Skip::None;             // Skip: the mode to skip in
  };

  std::vector<std::uint8_t> buf;        // the bytes of one undecided item
  Skip skip = Skip::None;
  Millis last = 0;                      // when the last byte arrived
  std::deque<InputEvent> out;
  int buttons = 0;                      // mouse buttons held, as last reported

  // Terminfo key strings: whole sequences the grammar also finds whole...
  std::map<std::string, InputEvent, std::less<>> added;
  // ...and ones the grammar would read on past (rxvt's ESC [ 2 $), matched
  // as soon as they are complete.
  std::vector<std::pair<std::string, InputEvent>> odd;

  bool pending() const { return !buf.empty() || skip != Skip::None; }

  bool expired(Millis now) const {
    return now >= last &&
           static_cast<std::uint64_t>(now) - static_cast<std::uint64_t>(last) >=
               static_cast<std::uint64_t>(kEscapeDelayMs);
  }

  static Scan need() { return {}; }
  static Scan done(std::size_t len, std::optional<InputEvent> ev = std::nullopt) {
    Scan s;
    s.kind = Scan::Kind::Done;
    s.len = len;
    s.event = ev;
    return s;
  }
  static Scan skip_from(std::size_t len, Skip mode) {
    Scan s;
    s.kind = Scan::Kind::Skip;
    s.len = len;
    s.skip = mode;
    return s;
  }

  // -------------------------------------------------------- the grammar

  // Where the item at the front of `b` ends, without the meaning of
  // sequences (that is `meaning`).
  static Scan structure(std::string_view b) {
    auto c0 = static_cast<std::uint8_t>(b[0]);
    if (c0 != kEsc) return c0 < 0x80 ? done(1, byte_key(c0)) : utf8(b);
    if (b.size() < 2) return need();
    auto c1 = static_cast<std::uint8_t>(b[1]);
    switch (c1) {
      case '[':
        return csi(b);
      case 'O':
        return ss3(b);
      case ']': case 'P': case '_': case '^': case 'X':
        // Alone, ESC P and ESC X are Alt+P and Alt+X (see `cut`); with
        // anything after them, a string to skip.
        return b.size() < 3 ? need() : skip_from(2, Skip::String);
      case kEsc:
        return done(1, InputEvent::key(27));
      default:
        return done(2, alt_key(c1));
    }
  }

  static Scan csi(std::string_view b) {
    if (b.size() < 3) return need();
    auto c2 = static_cast<std::uint8_t>(b[2]);
    if (c2 == 'M') return b.size() < 6 ? need() : done(6);  // X10 mouse: any three bytes
    if (c2 == '[') {  // the linux console's ESC [ [ A
      if (b.size() < 4) return need();
      auto c3 = static_cast<std::uint8_t>(b[3]);
      return (c3 >= 0x40 && c3 <= 0x7E) ? done(4) : done(3);
    }
    for (std::size_t i = 2; i < b.size(); ++i) {
      auto c = static_cast<std::uint8_t>(b[i]);
      if (c >= 0x20 && c <= 0x3F) continue;
      if (c >= 0x40 && c <= 0x7E) return done(i + 1);
      return done(i);  // broken off: drop what came, read the byte afresh
    }
    if (b.size() >= kMaxSequence) return skip_from(b.size(), Skip::Csi);
    return need();
  }

  static Scan ss3(std::string_view b) {
    // A few parameter bytes are allowed: some terminals send ESC O 2 P for
    // Shift+F1.
    constexpr std::size_t kMaxParams = 4;
    for (std::size_t i = 2; i < b.size(); ++i) {
      auto c = static_cast<std::uint8_t>(b[i]);
      if (c >= 0x30 && c <= 0x3F && i - 2 < kMaxParams) continue;
      if (c >= 0x40 && c <= 0x7E) return done(i + 1);
      if (i == 2) return done(2, alt_key('O'));  // ESC O was Alt+O
      return done(i);
    }
    return need();
  }

  static Scan utf8(std::string_view b) {
    ::utf8::Step step = ::utf8::decode(b);
    if (step.kind == ::utf8::Step::kIncomplete) return need();
    if (step.kind == ::utf8::Step::kInvalid) return done(step.length);
    // The PC bytes below 32 and 127 are keys (Enter, Esc, Backspace ...):
    // a pasted arrow or note sign must not act as one.
    int byte = cp437::from_unicode(step.cp);
    if (byte < 128) return done(step.length);
    return done(step.length, InputEvent::key(byte));
  }

  // ------------------------------------------------------- the meaning

  std::optional<InputEvent> mouse(long cb, long x, long y, bool sgr_release) {
    if (cb < 0 || (cb & (64 | 128))) return std::nullopt;  // wheel, extra buttons
    static constexpr int kBit[3] = {1, 4, 2};               // left, middle, right
    int low = static_cast<int>(cb & 3);
    if (sgr_release)
      buttons = low == 3 ? 0 : buttons & ~kBit[low];
    else if (low == 3)
      buttons = 0;  // motion with nothing held, or an X10 release
    else
      buttons |= kBit[low];
    return InputEvent::mouse(static_cast<int>(std::max(0L, x - 1)),
                             static_cast<int>(std::max(0L, y - 1)), buttons);
  }

  std::optional<InputEvent> meaning(std::string_view seq) {
    if (auto it = added.find(seq); it != added.end()) return it->second;
    for (const Fixed& f : kFixed)
      if (f.bytes == seq) return f.event;
    if (seq.size() < 3 || static_cast<std::uint8_t>(seq[0]) != kEsc) return std::nullopt;
    auto final = static_cast<std::uint8_t>(seq.back());
    if (seq[1] == '[' && seq[2] == 'M' && seq.size() == 6)
      return mouse(static_cast<std::uint8_t>(seq[3]) - 32L, static_cast<std::uint8_t>(seq[4]) - 32L,
                   static_cast<std::uint8_t>(seq[5]) - 32L, false);
    Parsed p = parse(seq.substr(2, seq.size() - 3));
    if (p.malformed || p.intermediates) return std::nullopt;
    if (seq[1] == 'O') {
      // ESC O A, or ESC O 2 P with the modifier as its one parameter.
      if (p.marker || p.count > 1) return std::nullopt;
      return pc_key(letter_key(final), modifier(param(p, 0, 1)));
    }
    if (seq[1] != '[') return std::nullopt;
    if (p.marker == '<') {  // SGR mouse: ESC [ < b ; x ; y M or m
      if ((final != 'M' && final != 'm') || p.count != 3) return std::nullopt;
      return mouse(p.param[0], p.param[1], p.param[2], final == 'm');
    }
    if (p.marker) return std::nullopt;  // replies: device attributes and such
    switch (final) {
      case 'M':  // rxvt's mouse report: ESC [ b ; x ; y M, b offset by 32
        if (p.count != 3) return std::nullopt;
        return mouse(p.param[0] - 32, p.param[1], p.param[2], false);
      case '~':  // ESC [ 15 ~, ESC [ 15 ; 5 ~
        if (p.count > 2) return std::nullopt;
        return pc_key(tilde_key(param(p, 0, 0)), modifier(param(p, 1, 1)));
      case '^':  // rxvt's Ctrl forms: ESC [ 5 ^
      case '@':  // and Ctrl+Shift: ESC [ 5 @
        if (p.count != 1) return std::nullopt;
        return pc_key(tilde_key(param(p, 0, 0)), kCtrl);
      default:   // ESC [ A, ESC [ 1 ; 5 A
        if (p.count > 2 || (p.count >= 1 && param(p, 0, 1) != 1)) return std::nullopt;
        return pc_key(letter_key(final), modifier(param(p, 1, 1)));
    }
  }

  // ------------------------------------------------------------ driving

  Scan scan() {
    std::string_view b(reinterpret_cast<const char*>(buf.data()), buf.size());
    if (buf[0] == kEsc)
      for (const auto& [s, ev] : odd)
        if (b.substr(0, s.size()) == s) return done(s.size(), ev);
    Scan s = structure(b);
    if (s.kind == Scan::Kind::Done && buf[0] == kEsc && s.len >= 3)
      s.event = meaning(b.substr(0, s.len));
    else if (s.kind == Scan::Kind::Done && buf[0] == kEsc && s.len == 2)
      if (auto it = added.find(b.substr(0, 2)); it != added.end()) s.event = it->second;
    return s;
  }

  void emit(const std::optional<InputEvent>& ev) {
    if (ev) out.push_back(*ev);
  }

  // Decides every complete item at the front of the buffer.
  void drain() {
    while (!buf.empty()) {
      Scan s = scan();
      if (s.kind == Scan::Kind::Need) return;
      if (s.kind == Scan::Kind::Skip) {
        skip = s.skip;
        std::vector<std::uint8_t> rest(buf.begin() + static_cast<std::ptrdiff_t>(s.len), buf.end());
        buf.clear();
        for (std::uint8_t c : rest) push(c);
        return;
      }
      emit(s.event);
      buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(s.len));
    }
  }

  void push(std::uint8_t c) {
    switch (skip) {
      case Skip::None:
        if (buf.empty() && c < 0x80 && c != kEsc) {  // typing: nothing to hold
          out.push_back(byte_key(c));
          return;
        }
        buf.push_back(c);
        drain();
        return;
      case Skip::Csi:
        if (c >= 0x20 && c <= 0x3F) return;
        skip = Skip::None;
        if (c >= 0x40 && c <= 0x7E) return;
        push(c);
        return;
      case Skip::String:
        if (c == 0x07) {
          skip = Skip::None;
        } else if (c == kEsc) {
          skip = Skip::StringEsc;
        }
        return;
      case Skip::StringEsc:
        skip = Skip::None;
        if (c == '\\') return;
        push(kEsc);  // a new sequence breaks the string off
        push(c);
        return;
    }
  }

  // Nothing more came in time: a lone ESC is the Esc key, ESC O / P / X the
  // Alt key, anything else cut short is dropped.
  void cut() {
    if (buf.size() == 1 && buf[0] == kEsc) {
      emit(InputEvent::key(27));
    } else if (buf.size() == 2 && buf[0] == kEsc && (buf[1] == 'O' || buf[1] == 'P' || buf[1] == 'X')) {
      emit(alt_key(buf[1]));
    }
    buf.clear();
    skip = Skip::None;
  }
};

Decoder::Decoder() : impl_(std::make_unique<Impl>()) {}
Decoder::~Decoder() = default;
Decoder::Decoder(const Decoder& other) : impl_(std::make_unique<Impl>(*other.impl_)) {}
Decoder& Decoder::operator=(const Decoder& other) {
  if (this != &other) impl_ = std::make_unique<Impl>(*other.impl_);
  return *this;
}
Decoder::Decoder(Decoder&&) noexcept = default;
Decoder& Decoder::operator=(Decoder&&) noexcept = default;

void Decoder::add_sequence(const std::string& bytes, const InputEvent& key) {
  Impl& d = *impl_;
  if (bytes.size() < 2 || bytes.size() > kMaxAdded || static_cast<std::uint8_t>(bytes[0]) != kEsc)
    return;
  // The mouse reports' introducers stay the mouse's (terminfo's kmous is ESC [ M).
  if (bytes.compare(0, 3, "\x1b[M") == 0 || bytes.compare(0, 3, "\x1b[<") == 0) return;
  if (key.kind != InputEvent::Kind::Key || key.code < 0 || key.code > 255 || key.scan < 0 ||
      key.scan > 255 || (key.code == 0 && key.scan == 0))
    return;
  Impl::Scan s = Impl::structure(bytes);
  if (s.kind == Impl::Scan::Kind::Done && s.len == bytes.size()) {
    d.added[bytes] = key;
  } else if (s.kind == Impl::Scan::Kind::Need && bytes.size() >= 4 && bytes[1] == '[' &&
             static_cast<std::uint8_t>(bytes.back()) >= 0x20 &&
             static_cast<std::uint8_t>(bytes.back()) <= 0x2F) {
    // Only a CSI ending in an intermediate byte (rxvt's ESC [ 2 $): a string
    // ending in a parameter byte would be the start of other keys.
    for (auto& [seq, ev] : d.odd)
      if (seq == bytes) { ev = key; return; }
    d.odd.emplace_back(bytes, key);
  }
  // Anything else would cut other sequences short; it is left out.
}

void Decoder::feed(const std::uint8_t* bytes, std::size_t n, Millis now) {
  Impl& d = *impl_;
  if (d.pending() && d.expired(now)) d.cut();
  for (std::size_t i = 0; i < n; ++i) d.push(bytes[i]);
  if (n) d.last = now;
}

bool Decoder::next(InputEvent& out, Millis now) {
  Impl& d = *impl_;
  if (d.pending() && d.expired(now)) d.cut();
  if (d.out.empty()) return false;
  out = d.out.front();
  d.out.pop_front();
  return true;
}

Millis Decoder::deadline(Millis now) const {
  const Impl& d = *impl_;
  if (!d.pending()) return -1;
  if (d.expired(now)) return 0;
  if (now < d.last) return kEscapeDelayMs;
  return kEscapeDelayMs - (now - d.last);
}

std::size_t Decoder::held() const {
  const Impl& d = *impl_;
  return d.buf.size() + (d.skip != Impl::Skip::None ? 1 : 0);
}

}  // namespace term
