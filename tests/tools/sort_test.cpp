// Bank sort: the order of the descriptions, the frequencies and fields that
// travel with them, empty ones included, and that nothing outside the shown
// bank changes.
#include <cstring>
#include <string>
#include <vector>

#include "bank/bank.h"
#include "harness/headless.h"
#include "model/fields.h"
#include "tools/tools.h"

namespace {

struct Ch {
  std::string name;
  float freq;
  bool operator==(const Ch&) const = default;
};
using Bank = std::vector<Ch>;  // 40 channels

std::ostream& operator<<(std::ostream& os, const Ch& c) {
  return os << "{\"" << c.name << "\", " << c.freq << "}";
}

// count empty channels whose frequencies are first, first + 1, ...
Bank empties(int count, float first) {
  Bank b;
  for (int i = 0; i < count; ++i) b.push_back({"", first + static_cast<float>(i)});
  return b;
}

Bank operator+(Bank a, const Bank& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// count described channels "<prefix>00", "<prefix>01", ... with frequencies
// first, first + 1, ...
Bank named(const std::string& prefix, int count, float first) {
  Bank b;
  for (int i = 0; i < count; ++i) {
    char n[12];  // any int fits
    std::snprintf(n, sizeof n, "%02d", i);
    b.push_back({prefix + n, first + static_cast<float>(i)});
  }
  return b;
}

// Fields that tell channels apart by their frequency, so that a channel's
// fields can be checked wherever the sort puts it.
model::Fields fields_for(float freq) {
  const int k = static_cast<int>(freq * 2);
  model::Fields f;
  f.modulation = static_cast<model::Modulation>(k % 4);
  f.tone = static_cast<std::uint8_t>(64 + k % 50);
  f.delay = static_cast<std::int8_t>(k % 6);
  f.lockout = k % 3 == 0;
  f.priority = k % 5 == 0;
  return f;
}

void put_bank(int bank, const Bank& b) {
  for (int i = 0; i < 40; ++i) {
    CHANNEL& c = channels[40 * bank + 1 + i];
    c = CHANNEL{};
    std::strncpy(c.name, b[static_cast<std::size_t>(i)].name.c_str(), sizeof c.name - 1);
    c.freq = b[static_cast<std::size_t>(i)].freq;
    c.fields = fields_for(c.freq);
  }
}

Bank get_bank(int bank) {
  Bank b;
  for (int i = 0; i < 40; ++i) {
    const CHANNEL& c = channels[40 * bank + 1 + i];
    b.push_back({std::string(c.name, strnlen(c.name, sizeof c.name)), c.freq});
  }
  return b;
}

struct SortCase {
  const char* what;
  Bank before;
  Bank after;
};

std::vector<SortCase> sort_cases() {
  std::vector<SortCase> cases;

  // Reversed names, each with its own frequency: only sorted.
  Bank rev;
  for (int i = 39; i >= 0; --i) rev.push_back(named("Ch", 40, 100.0f)[static_cast<std::size_t>(i)]);
  cases.push_back({"no empty description", rev, named("Ch", 40, 100.0f)});

  cases.push_back({"all empty, frequencies kept", empties(40, 1.0f), empties(40, 1.0f)});

  // Three empty ones that had frequencies, spread through the bank: they go
  // behind the described ones in their own order, each keeping its own.
  Bank three = named("b", 10, 200.0f) + Bank{{"", 1.5f}} + named("a", 20, 100.0f) + Bank{{"", 2.5f}} +
               named("c", 7, 300.0f) + Bank{{"", 3.5f}};
  cases.push_back({"three empty", three, named("a", 20, 100.0f) + named("b", 10, 200.0f) + named("c", 7, 300.0f) +
                                          Bank{{"", 1.5f}, {"", 2.5f}, {"", 3.5f}}});

  // One described at position 5: the first pass carries it to the end one
  // exchange at a time, moving each empty slot (and its frequency) one place
  // up; the second pass brings it to the front, the 39 empty ones behind it
  // in the same order.
  Bank one = empties(5, 1.0f) + Bank{{"x", 500.0f}} + empties(34, 7.0f);
  cases.push_back({"one described, 39 empty", one, Bank{{"x", 500.0f}} + empties(5, 1.0f) + empties(34, 7.0f)});

  // 25 empty in front, 15 described behind: more empty than described, and
  // still every empty channel keeps its own frequency.
  Bank many = empties(25, 1.0f) + named("d", 15, 101.0f);
  cases.push_back({"25 empty", many, named("d", 15, 101.0f) + empties(25, 1.0f)});

  // 37 empty, three described in reverse at the end.
  Bank tail = empties(37, 1.0f) + Bank{{"c", 100.0f}, {"b", 200.0f}, {"a", 300.0f}};
  cases.push_back({"37 empty", tail, Bank{{"a", 300.0f}, {"b", 200.0f}, {"c", 100.0f}} + empties(37, 1.0f)});

  // Empty ones mixed with described ones the first pass exchanges with
  // them; one with frequency 0 among them stays at 0.
  Bank mixed = Bank{{"z", 1.0f}, {"", 2.0f}, {"y", 3.0f}, {"", 0.0f}, {"", 5.0f}} + named("m", 35, 100.0f);
  cases.push_back({"empty ones between described ones", mixed,
                   named("m", 35, 100.0f) + Bank{{"y", 3.0f}, {"z", 1.0f}, {"", 2.0f}, {"", 0.0f}, {"", 5.0f}}});

  // 21 empty ones at the end, the first pass's exchanges bring them to the
  // front: more than 20 empty slots in a bank, which once kept the frequencies
  // of other channels.
  Bank late = named("e", 19, 400.0f) + empties(21, 1.0f);
  cases.push_back({"21 empty at the end", late, named("e", 19, 400.0f) + empties(21, 1.0f)});

  // Equal keys: the exchange at position 0 moves b behind its equal B.
  Bank cased = Bank{{"b", 1.0f}, {"B", 2.0f}, {"a", 3.0f}} + named("z", 37, 10.0f);
  cases.push_back({"equal keys b B a", cased, Bank{{"a", 3.0f}, {"B", 2.0f}, {"b", 1.0f}} + named("z", 37, 10.0f)});

  // Byte order of the keys: space, digits, 91 to 96, letters in lower case,
  // then '{' (123) and the bytes above 127; a prefix comes first.
  Bank bytes_before = Bank{{"\xE9t\xE9", 1.0f},  {"Zed", 2.0f},     {"{brace", 3.0f},  {"_under", 4.0f},
                           {"Alpha", 5.0f},      {"`grave", 6.0f},  {"\x80high", 7.0f}, {"9digit", 8.0f},
                           {" space", 9.0f},     {"^caret", 10.0f}, {"]close", 11.0f}, {"\\back", 12.0f},
                           {"[open", 13.0f},     {"Fire Station", 14.0f}, {"fire", 15.0f}, {"0zero", 16.0f}} +
                      named("m", 24, 50.0f);
  Bank bytes_after = Bank{{" space", 9.0f},  {"0zero", 16.0f},  {"9digit", 8.0f},  {"[open", 13.0f},
                          {"\\back", 12.0f}, {"]close", 11.0f}, {"^caret", 10.0f}, {"_under", 4.0f},
                          {"`grave", 6.0f},  {"Alpha", 5.0f},   {"fire", 15.0f},   {"Fire Station", 14.0f}} +
                     named("m", 24, 50.0f) +
                     Bank{{"Zed", 2.0f}, {"{brace", 3.0f}, {"\x80high", 7.0f}, {"\xE9t\xE9", 1.0f}};
  cases.push_back({"byte order", bytes_before, bytes_after});

  // Full-length descriptions are exchanged whole.
  Bank longest = Bank{{std::string(29, 'z'), 1.0f}, {std::string(29, 'y'), 2.0f}} + named("a", 38, 10.0f);
  cases.push_back({"29-character descriptions", longest,
                   named("a", 38, 10.0f) + Bank{{std::string(29, 'y'), 2.0f}, {std::string(29, 'z'), 1.0f}}});
  return cases;
}

class Sort : public headless::Test {
 protected:
  void SetUp() override {
    headless::Test::SetUp();
    Mshow();  // the pointer shows on the main screen
  }
  // Fills every channel of the table with something recognisable.
  void fill_table() {
    for (int n = 1; n <= 400; ++n) {
      std::snprintf(channels[n].name, sizeof channels[n].name, "Other %03d", 401 - n);
      channels[n].freq = 1000.0f + static_cast<float>(n);
    }
  }
};

TEST_F(Sort, BanksBeforeAndAfter) {
  for (const SortCase& c : sort_cases()) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.before.size(), 40u);
    ASSERT_EQ(c.after.size(), 40u);
    for (int bank : {0, 9}) {
      banknumber = bank;
      put_bank(bank, c.before);
      host.load(headless::Script().key('y'));
      EXPECT_FALSE(headless::run(sort));
      Bank got = get_bank(bank);
      for (std::size_t i = 0; i < 40; ++i) {
        EXPECT_EQ(got[i], c.after[i]) << "bank " << bank << ", position " << i;
        EXPECT_EQ(channels[40 * bank + 1 + static_cast<int>(i)].fields, fields_for(c.after[i].freq))
            << "bank " << bank << ", position " << i << ": the fields go with their channel";
      }
    }
  }
}

TEST_F(Sort, OnlyTheShownBankChanges) {
  fill_table();
  banknumber = 4;
  CHANNEL before[401];
  std::memcpy(before, channels, sizeof before);
  host.load(headless::Script().key('Y'));
  EXPECT_FALSE(headless::run(sort));
  for (int n = 1; n <= 400; ++n) {
    bool in_bank = n >= 161 && n <= 200;
    if (!in_bank) {
      EXPECT_EQ(std::memcmp(&channels[n], &before[n], sizeof(CHANNEL)), 0) << "channel " << n;
    }
  }
  EXPECT_STREQ(channels[161].name, "Other 201");
  EXPECT_EQ(channels[161].freq, 1200.0f);
  EXPECT_STREQ(channels[200].name, "Other 240");
  EXPECT_EQ(channels[200].freq, 1161.0f);
  EXPECT_EQ(mousedrv::hide_count(), 0) << "the pointer is shown again";
  EXPECT_EQ(pc::cursor_shape(), pc::NORMALCURSOR);
}

TEST_F(Sort, AnsweringNoChangesNothing) {
  fill_table();
  banknumber = 2;
  CHANNEL before[401];
  std::memcpy(before, channels, sizeof before);
  std::vector<std::string> asked;
  host.load(headless::Script().call([&] { asked.push_back(headless::row_text(11, 26, 52)); }).key('n'));
  EXPECT_FALSE(headless::run(sort));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("Sort bank alphabetically?"), std::string::npos) << asked[0];
  EXPECT_EQ(std::memcmp(channels, before, sizeof before), 0);
  EXPECT_EQ(mousedrv::hide_count(), 0);
  EXPECT_EQ(pc::cursor_shape(), pc::NORMALCURSOR);
}

}  // namespace
