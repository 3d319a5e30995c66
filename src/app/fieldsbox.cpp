#include "app/fieldsbox.h"

#include <cstdio>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/keys.h"
#include "console/keys_note.h"
#include "dialogs/box.h"
#include "dialogs/dialogs.h"
#include "mouse/mouse.h"

using namespace pc;
using namespace fieldsbox;

namespace {

constexpr int kEsc = 27, kEnter = 13, kTab = 9;

// One of the box's rows: its label and the values it can take, in the
// order Left and Right step through them.  A value's group (the tone's
// kinds: none and search, CTCSS, DCS) is where PgUp and PgDn go.
struct Choice {
  std::string text;
  int value;
  int group;
};

struct Row {
  const char* label;
  std::vector<Choice> choices;
  int (*get)(const model::Fields&);
  void (*set)(model::Fields&, int);
};

std::vector<Choice> modulations() {
  std::vector<Choice> v;
  for (model::Modulation m : {model::Modulation::automatic, model::Modulation::am, model::Modulation::fm,
                              model::Modulation::nfm})
    v.push_back({model::modulation_name(m), static_cast<int>(m), 0});
  return v;
}

// CTCSS by its value, DCS by its code, as a scanner's display shows them.
std::vector<Choice> tones() {
  std::vector<Choice> v = {{"none", model::tone::none, 0},
                           {"search", model::tone::search, 0},
                           {"no tone", model::tone::no_tone, 0}};
  char text[32];
  for (int code = 0; code < 256; ++code) {
    if (int t = model::ctcss_tenths(code)) {
      std::snprintf(text, sizeof text, "%d.%d Hz", t / 10, t % 10);
      v.push_back({text, code, 1});
    }
  }
  for (int code = 0; code < 256; ++code) {
    if (int n = model::dcs_number(code)) {
      std::snprintf(text, sizeof text, "DCS %03d", n);
      v.push_back({text, code, 2});
    }
  }
  return v;
}

std::vector<Choice> delays() {
  std::vector<Choice> v;
  for (int d = -10; d <= 5; ++d)
    if (model::valid_delay(d)) v.push_back({std::to_string(d) + " s", d, 0});
  return v;
}

std::vector<Choice> yes_no() { return {{"no", 0, 0}, {"yes", 1, 0}}; }

const std::vector<Row>& rows() {
  static const std::vector<Row> kRows = {
      {"Modulation", modulations(), [](const model::Fields& f) { return static_cast<int>(f.modulation); },
       [](model::Fields& f, int v) { f.modulation = static_cast<model::Modulation>(v); }},
      {"Tone", tones(), [](const model::Fields& f) { return static_cast<int>(f.tone); },
       [](model::Fields& f, int v) { f.tone = static_cast<std::uint8_t>(v); }},
      {"Delay", delays(), [](const model::Fields& f) { return static_cast<int>(f.delay); },
       [](model::Fields& f, int v) { f.delay = static_cast<std::int8_t>(v); }},
      {"Lockout", yes_no(), [](const model::Fields& f) { return f.lockout ? 1 : 0; },
       [](model::Fields& f, int v) { f.lockout = v != 0; }},
      {"Priority", yes_no(), [](const model::Fields& f) { return f.priority ? 1 : 0; },
       [](model::Fields& f, int v) { f.priority = v != 0; }},
  };
  return kRows;
}

// The place of a row's value among its choices; -1 for a value the box
// does not offer (a code no scanner has, from a hand-edited file), which
// stays as it is until it is stepped.
int index_of(const Row& row, const model::Fields& f) {
  const int v = row.get(f);
  for (std::size_t i = 0; i < row.choices.size(); ++i)
    if (row.choices[i].value == v) return static_cast<int>(i);
  return -1;
}

// The text typed to find a value is matched without case and blanks, and
// "DCS" may be typed as "D": "d023", "dcs 023" and "DCS023" all find DCS 023.
std::string folded(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == ' ') continue;
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (out.size() > 1 && out[0] == 'd' && out[1] >= '0' && out[1] <= '9') out.insert(1, "cs");
  return out;
}

class FieldsBox {
 public:
  FieldsBox(int number, const model::Fields& fields) : number_(number), fields_(fields) {}

  // Runs the box: true when it ended with Enter or "[OK]".
  bool run();
  const model::Fields& fields() const { return fields_; }

 private:
  void open();
  void close();
  void draw_row(int r);
  void draw_buttons();
  void choose(int r);
  void step(int by);
  void page(int by);
  void put(int r, int i);
  void find(int c);
  // The key's effect; 1 ends with OK, 0 with Cancel, -1 goes on.
  int key(int k);
  int press(int col, int row);

  int number_;
  model::Fields fields_;
  int chosen_ = 0;
  std::string typed_;
  unsigned char beneath_[(kRight - kLeft + 2) * (kBottom - kTop + 2) * 2];
};

void FieldsBox::open() {
  Mhide();
  _setcursortype(NOCURSOR);
  gettext(kLeft, kTop, kRight + 1, kBottom + 1, beneath_);
  window(kLeft, kTop, kRight, kBottom);
  textattr(kAttr);
  clrscr();
  cs_border(kLeft, kTop, kRight, kBottom);
  // The shadow, as the question's: attribute bytes only.
  for (int x = kLeft + 2; x <= kRight + 1; ++x) cell_attr(x, kBottom + 1) = 8;
  for (int y = kTop + 1; y <= kBottom; ++y) cell_attr(kRight + 1, y) = 8;
  char title[24];
  const int len = std::snprintf(title, sizeof title, "Channel %d", number_);
  gotoxy(15 - len / 2, kTitleRow - kTop + 1);
  cputs(title);
  for (int r = 0; r < kFieldRows; ++r) draw_row(r);
  draw_buttons();
}

void FieldsBox::close() {
  puttext(kLeft, kTop, kRight + 1, kBottom + 1, beneath_);
  list_window();
}

// Window-relative drawing: the box window is current while it is open.
void FieldsBox::draw_row(int r) {
  const Row& row = rows()[static_cast<std::size_t>(r)];
  const int y = kFirstFieldRow + r - kTop + 1;
  textattr(kAttr);
  gotoxy(kLabelColumn - kLeft + 1, y);
  cputs(row.label);
  const int i = index_of(row, fields_);
  char value[kValueCells + 1];
  if (i >= 0)
    std::snprintf(value, sizeof value, "%-*s", kValueCells, row.choices[static_cast<std::size_t>(i)].text.c_str());
  else
    std::snprintf(value, sizeof value, "%-*d", kValueCells, row.get(fields_));
  textattr(r == chosen_ ? kChosenAttr : kAttr);
  gotoxy(kPrevColumn - kLeft + 1, y);
  putch(17);  // the left and the right arrow: click them to step
  cputs(value);
  putch(16);
  textattr(kAttr);
}

void FieldsBox::draw_buttons() {
  textattr(kButtonAttr);
  gotoxy(kOkFirst - kLeft + 1, kButtonRow - kTop + 1);
  cputs("[OK]");
  gotoxy(kCancelFirst - kLeft + 1, kButtonRow - kTop + 1);
  cputs("[Cancel]");
  textattr(kAttr);
}

void FieldsBox::choose(int r) {
  r = (r + kFieldRows) % kFieldRows;
  typed_.clear();
  if (r == chosen_) return;
  const int was = chosen_;
  chosen_ = r;
  draw_row(was);
  draw_row(r);
}

void FieldsBox::put(int r, int i) {
  const Row& row = rows()[static_cast<std::size_t>(r)];
  row.set(fields_, row.choices[static_cast<std::size_t>(i)].value);
  draw_row(r);
}

// Left and Right go round the values.
void FieldsBox::step(int by) {
  typed_.clear();
  const Row& row = rows()[static_cast<std::size_t>(chosen_)];
  const int n = static_cast<int>(row.choices.size());
  const int i = index_of(row, fields_);
  put(chosen_, i < 0 ? 0 : (i + by + n) % n);
}

// PgUp and PgDn: the first value of the group before or after (the tone's
// kinds); on a row of one group, its first or last value.
void FieldsBox::page(int by) {
  typed_.clear();
  const Row& row = rows()[static_cast<std::size_t>(chosen_)];
  const int n = static_cast<int>(row.choices.size());
  const int i = index_of(row, fields_);
  const int group = i < 0 ? 0 : row.choices[static_cast<std::size_t>(i)].group;
  int to = by < 0 ? 0 : n - 1;
  for (int k = 0; k < n; ++k) {
    const int g = row.choices[static_cast<std::size_t>(k)].group;
    if (by > 0 && g > group) {
      to = k;
      break;
    }
    if (by < 0 && g == group - 1) {
      to = k;
      break;
    }
  }
  put(chosen_, to);
}

// A typed character adds to the text looked for: the first value of the row
// that begins with it.  A character that finds nothing starts the text anew.
void FieldsBox::find(int c) {
  const Row& row = rows()[static_cast<std::size_t>(chosen_)];
  for (int pass = 0; pass < 2; ++pass) {
    const std::string wanted = folded(typed_ + static_cast<char>(c));
    for (std::size_t i = 0; i < row.choices.size(); ++i) {
      if (folded(row.choices[i].text).compare(0, wanted.size(), wanted) == 0) {
        typed_ += static_cast<char>(c);
        put(chosen_, static_cast<int>(i));
        return;
      }
    }
    typed_.clear();
  }
}

int FieldsBox::key(int k) {
  if (k == kEsc) return 0;
  if (k == kEnter) return 1;
  if (k == kTab) {
    choose(chosen_ + 1);
  } else if (k == 0) {
    switch (getch()) {
      case kScanUp:
      case kScanBackTab:
        choose(chosen_ - 1);
        break;
      case kScanDown:
        choose(chosen_ + 1);
        break;
      case kScanLeft:
        step(-1);
        break;
      case kScanRight:
        step(1);
        break;
      case kScanPgUp:
        page(-1);
        break;
      case kScanPgDn:
        page(1);
        break;
      default:
        break;
    }
  } else if (k == '-') {
    step(-1);
  } else if (k == '+' || k == ' ') {
    step(1);
  } else if (k > ' ' && k < 127) {
    find(k);
  }
  return -1;
}

// A left press, in mouse cells: on a row it chooses that row, and on the
// arrows or the value it steps the value too.
int FieldsBox::press(int col, int row) {
  const int x = col + 1, y = row + 1;  // screen cells
  if (y == kButtonRow && x >= kOkFirst && x <= kOkLast) return 1;
  if (y == kButtonRow && x >= kCancelFirst && x <= kCancelLast) return 0;
  if (y >= kFirstFieldRow && y < kFirstFieldRow + kFieldRows && x > kLeft && x < kRight) {
    choose(y - kFirstFieldRow);
    if (x == kPrevColumn) step(-1);
    if (x >= kValueColumn && x <= kNextColumn) step(1);
  }
  return -1;
}

bool FieldsBox::run() {
  open();
  Mshow();
  KeysNoteScope note(KeysNote::Entry);
  int result = -1;
  // A press acts once, when the button goes down: held, it would step on
  // every pass.  A button already held when the box opens (as the main
  // loop last saw it) counts only after its release.
  bool held = M_buttonstatus & 1;
  while (result < 0) {
    Mpos();
    const bool down = M_buttonstatus & 1;
    if (down && !held) result = press(M_xpos / 8, M_ypos / 8);
    held = down;
    if (result < 0 && kbhit()) result = key(getch());
  }
  Mhide();
  close();
  Mshow();
  // Closed by a press: the main loop must not take the held button for a
  // click on the list beneath.
  while (M_buttonstatus & 1) Mpos();
  _setcursortype(NORMALCURSOR);
  return result == 1;
}

}  // namespace

bool fields_box(int number, model::Fields& fields) {
  FieldsBox box(number, fields);
  if (!box.run()) return false;
  fields = box.fields();
  return true;
}
