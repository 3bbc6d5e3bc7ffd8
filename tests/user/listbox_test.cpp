// The list box: finding, sorted insertion, deleting, the selection, and notifications that come
// only from what the user does.
#include "user_fixture.h"

#include <cctype>

#include "user/dialog_manager.h"
#include "support/script.h"

namespace tl::test {
namespace {

// Two list boxes, one sorted and one plain, sit in a modeless dialog made fresh for each test.
// Most tests send list box messages directly and check return values and contents against expected
// lists or a model. The notification and scrolling tests set a script, show the dialog and run the
// modal loop so the script acts as the user. Only the user's acts may notify.
constexpr int kSorted = 424, kPlain = 428;

class ListBoxes : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    // An empty script is set before the dialog exists. Later tests replace it with useScript
    // before they run the loop.
    useScript("");
    // Created modeless, so messages can be sent without a run. The loop is entered only by
    // runModalLoop.
    dialog_ = user::createDialog(
        dialogTemplate({item(kSorted, "ListBox", "", LBS_NOTIFY | LBS_SORT | WS_TABSTOP, 0, 0, 60, 40),
                        item(kPlain, "ListBox", "", LBS_NOTIFY | WS_TABSTOP, 70, 0, 60, 40)}),
        0, recordingProc, 0);
    ASSERT_TRUE(dialog_);
  }
  LRESULT send(int id, UINT msg, WPARAM wParam, const char* text) {
    return SendDlgItemMessage(dialog_, id, msg, wParam, reinterpret_cast<LPARAM>(text));
  }
  LRESULT send(int id, UINT msg, WPARAM wParam = 0) { return SendDlgItemMessage(dialog_, id, msg, wParam, 0); }
  std::vector<std::string> items(int id) {
    std::vector<std::string> result;
    char buffer[256];
    for (LRESULT i = 0, n = send(id, LB_GETCOUNT); i < n; ++i) {
      // Every read also checks that LB_GETTEXT's length agrees with LB_GETTEXTLEN. Entries must
      // fit the 256-byte buffer.
      EXPECT_EQ(send(id, LB_GETTEXT, static_cast<WPARAM>(i), buffer), send(id, LB_GETTEXTLEN, static_cast<WPARAM>(i)));
      result.emplace_back(buffer);
    }
    return result;
  }
  HWND dialog_ = 0;
};

TEST_F(ListBoxes, SortedListsInsertWithoutRegardToCase) {
  for (const char* name : {"b.wav", "C.WAV", "a.wav", "B.wav", "[..]", "c.mid"}) send(kSorted, LB_ADDSTRING, 0, name);
  // Ordering ignores case, and equal names stay in the order they were added: "b.wav" before
  // "B.wav". '[' sorts before letters, and "c.mid" before "C.WAV" because m precedes w.
  EXPECT_EQ(items(kSorted), (std::vector<std::string>{"[..]", "a.wav", "b.wav", "B.wav", "c.mid", "C.WAV"}));
  EXPECT_EQ(send(kPlain, LB_ADDSTRING, 0, "z"), 0);
  EXPECT_EQ(send(kPlain, LB_ADDSTRING, 0, "a"), 1) << "an unsorted list appends";
  EXPECT_EQ(send(kPlain, LB_INSERTSTRING, 1, "m"), 1);
  // A -1 position appends, giving index 3. Position 9 is beyond the three entries, so it fails
  // with LB_ERR.
  EXPECT_EQ(send(kPlain, LB_INSERTSTRING, static_cast<WPARAM>(-1), "end"), 3);
  EXPECT_EQ(send(kPlain, LB_INSERTSTRING, 9, "far"), LB_ERR);
  EXPECT_EQ(items(kPlain), (std::vector<std::string>{"z", "m", "a", "end"}));
}

// Where a binary search could place an entry wrongly: names equal but for case or wholly equal
// (each goes after its equals), and the bracketed directory and drive entries of DlgDirList.
TEST_F(ListBoxes, SortedInsertionPlacesEqualAndBracketedNamesAfterTheirEquals) {
  struct Case {
    const char* name;
    std::vector<const char*> added;
    std::vector<LRESULT> indexes;  // what each LB_ADDSTRING returned
    std::vector<std::string> items;
  };
  // Traces: in the second case the second "m" goes to 3, after "a", "m" and "M", and the last "M"
  // goes to 4 before "z". In the fourth case "[..]" follows "[-c-]" because '-' precedes '.', and
  // "1.wav" goes first because '1' precedes '['.
  const Case cases[] = {
      {"names equal but for case", {"a", "A", "a", "B", "b"}, {0, 1, 2, 3, 4}, {"a", "A", "a", "B", "b"}},
      {"before, between and after equals", {"m", "M", "a", "m", "z", "M"}, {0, 1, 0, 3, 4, 4},
       {"a", "m", "M", "m", "M", "z"}},
      {"a prefix sorts first", {"song.wav", "SONG", "song.wav2", "Song.WAV"}, {0, 0, 2, 2},
       {"SONG", "song.wav", "Song.WAV", "song.wav2"}},
      {"directories and drives", {"[-c-]", "[..]", "[sub]", "a.wav", "[-z-]", "[SUB]", "1.wav"},
       {0, 1, 2, 3, 1, 4, 0}, {"1.wav", "[-c-]", "[-z-]", "[..]", "[sub]", "[SUB]", "a.wav"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    send(kSorted, LB_RESETCONTENT);
    std::vector<LRESULT> indexes;
    for (const char* name : c.added) indexes.push_back(send(kSorted, LB_ADDSTRING, 0, name));
    EXPECT_EQ(indexes, c.indexes);
    EXPECT_EQ(items(kSorted), c.items);
  }
}

// Adds, deletes and inserts at sorted places, over enough entries to fill several blocks of the
// list, each checked against a plain sorted vector: the index each message returns, the entries.
TEST_F(ListBoxes, SortedInsertionAgreesWithASortedModelThroughDeletesAndInserts) {
  // Case-blind ordering like the list's own: upper_bound on it gives the index LB_ADDSTRING must
  // return, after all equals.
  auto lessIgnoringCase = [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
      return std::tolower(x) < std::tolower(y);
    });
  };
  std::vector<std::string> model;
  unsigned seed = 12345;
  // A fixed linear congruential sequence, so every run replays the same steps. Calls per step
  // happen in this order: op, case letter, number, then the delete index.
  auto next = [&seed](unsigned bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % bound;
  };
  char name[32];
  for (int step = 0; step < 4000; ++step) {
    unsigned op = next(10);
    // Names run from track000 to track399 in two cases, so many case-insensitive equals build up.
    std::snprintf(name, sizeof name, "%ctrack%03u.wav", next(2) ? 'T' : 't', next(400));
    std::string text = name;
    size_t place = std::upper_bound(model.begin(), model.end(), text, lessIgnoringCase) - model.begin();
    SCOPED_TRACE("step " + std::to_string(step) + " on " + text);
    // Six in ten steps add, two in ten delete, and the rest insert. A delete drawn on an empty
    // model falls through to an insert.
    if (op < 6) {
      ASSERT_EQ(send(kSorted, LB_ADDSTRING, 0, name), static_cast<LRESULT>(place));
      model.insert(model.begin() + static_cast<std::ptrdiff_t>(place), text);
    } else if (op < 8 && !model.empty()) {
      size_t index = next(static_cast<unsigned>(model.size()));
      // LB_DELETESTRING returns the count left, one less than before the erase.
      ASSERT_EQ(send(kSorted, LB_DELETESTRING, index), static_cast<LRESULT>(model.size() - 1));
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(index));
    } else {
      // Before its equals rather than after them: still in order.
      place = std::lower_bound(model.begin(), model.end(), text, lessIgnoringCase) - model.begin();
      ASSERT_EQ(send(kSorted, LB_INSERTSTRING, place, name), static_cast<LRESULT>(place));
      model.insert(model.begin() + static_cast<std::ptrdiff_t>(place), text);
    }
  }
  // About 60% adds against 20% deletes over 4000 steps leaves well over a thousand entries.
  ASSERT_GT(model.size(), 1000u) << "the list spans several blocks";
  EXPECT_EQ(items(kSorted), model);
  // The exact search from -1 must land on the first entry that equals model[700] regardless of
  // case, not necessarily on model[700] itself.
  EXPECT_EQ(send(kSorted, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), model[700].c_str()),
            std::find_if(model.begin(), model.end(), [&](const std::string& e) {
              return !lessIgnoringCase(e, model[700]) && !lessIgnoringCase(model[700], e);
            }) - model.begin());
}

struct FindCase {
  int start;
  const char* text;
  LRESULT prefix;
  LRESULT exact;
};

TEST_F(ListBoxes, FindStringMatchesPrefixesWithoutCaseAfterTheStartWrapping) {
  for (const char* entry : {"c:\\snd\\a.wav", "c:\\snd\\song.wav", "c:\\snd\\SONG.wav2", "d:\\x.wav"})
    send(kPlain, LB_ADDSTRING, 0, entry);
  // Trace: starting at 1, the search begins at 2, where "SONG.wav2" matches "song". Starting at 2,
  // it checks 3, wraps to 0, then finds 1. For "song.wav" from 1, the prefix search hits 2 first.
  // The exact search checks 2, 3 and 0 before the start index 1.
  const FindCase cases[] = {
      {-1, "C:\\SND\\SONG", 1, LB_ERR},  // the first entry that begins with the text, from the top
      {1, "c:\\snd\\song", 2, LB_ERR},   // after the start index
      {2, "c:\\snd\\song", 1, LB_ERR},   // wrapping round
      {3, "c:\\snd\\a.wav", 0, 0},       // from the last entry to the first
      {-1, "c:\\snd\\song.wav", 1, 1},   // an exact text is also a prefix
      {1, "c:\\snd\\song.wav", 2, 1},    // the exact search wraps back to the start itself
      {-1, "e:", LB_ERR, LB_ERR},       {-1, "c:\\snd\\song.wav2x", LB_ERR, LB_ERR},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " from " + std::to_string(c.start));
    EXPECT_EQ(send(kPlain, LB_FINDSTRING, static_cast<WPARAM>(c.start), c.text), c.prefix);
    EXPECT_EQ(send(kPlain, LB_FINDSTRINGEXACT, static_cast<WPARAM>(c.start), c.text), c.exact);
  }
  // Only the low 16 bits are read, so 0xFFFF acts as -1.
  EXPECT_EQ(send(kPlain, LB_FINDSTRING, 0xFFFF, "d:"), 3) << "a 16-bit -1 searches from the top";
  EXPECT_EQ(send(kSorted, LB_FINDSTRING, static_cast<WPARAM>(-1), "a"), LB_ERR) << "an empty list finds nothing";
}

TEST_F(ListBoxes, DeletingKeepsTheSelectionOnItsEntry) {
  for (const char* entry : {"a", "b", "c", "d"}) send(kPlain, LB_ADDSTRING, 0, entry);
  EXPECT_EQ(send(kPlain, LB_SETCURSEL, 2), 2);
  // Deleting returns the count left. The selection moves from 2 to 1 so it stays on "c".
  EXPECT_EQ(send(kPlain, LB_DELETESTRING, 0), 3);
  EXPECT_EQ(send(kPlain, LB_GETCURSEL), 1) << "still on c";
  send(kPlain, LB_DELETESTRING, 1);
  EXPECT_EQ(send(kPlain, LB_GETCURSEL), LB_ERR) << "the selected entry went";
  EXPECT_EQ(send(kPlain, LB_DELETESTRING, 5), LB_ERR);
  EXPECT_EQ(send(kPlain, LB_SETCURSEL, 7), LB_ERR);
  EXPECT_EQ(send(kPlain, LB_RESETCONTENT), 0);
  EXPECT_EQ(send(kPlain, LB_GETCOUNT), 0);
  EXPECT_EQ(send(kPlain, LB_GETTEXT, 0, nullptr), LB_ERR);
}

TEST_F(ListBoxes, HoldsAtLeast32767Entries) {
  char name[16];
  for (int i = 0; i < 32767; ++i) {
    // Names are added in descending order, so each one sorts first and goes to index 0.
    // "f32766.wav", added first, ends up last.
    std::snprintf(name, sizeof name, "f%05d.wav", 32766 - i);
    ASSERT_EQ(send(kSorted, LB_ADDSTRING, 0, name), 0);
  }
  EXPECT_EQ(send(kSorted, LB_GETCOUNT), 32767);
  // The exact search ignores case, so "F32766.WAV" finds the last entry.
  EXPECT_EQ(send(kSorted, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), "F32766.WAV"), 32766);
  EXPECT_EQ(send(kSorted, LB_ADDSTRING, 0, "more"), LB_ERRSPACE);
  EXPECT_EQ(send(kSorted, LB_SETCURSEL, 32766), 32766);
  // Deleting an entry above the selection shifts it down from 32766 to 32765. The return is the
  // 32766 entries left.
  EXPECT_EQ(send(kSorted, LB_DELETESTRING, 16000), 32766);
  EXPECT_EQ(send(kSorted, LB_GETCURSEL), 32765);
}

TEST_F(ListBoxes, NotificationsComeOnlyFromWhatTheUserDoes) {
  for (const char* entry : {"one", "two", "three"}) send(kPlain, LB_ADDSTRING, 0, entry);
  send(kPlain, LB_SETCURSEL, 1);
  // Neither the program's selection by index nor its selection by prefix may send LBN_SELCHANGE.
  send(kPlain, LB_SELECTSTRING, static_cast<WPARAM>(-1), "th");
  EXPECT_TRUE(commandIds({LBN_SELCHANGE, LBN_DBLCLK}).empty()) << "the program's own selection notifies nobody";
  // Expected: select 0 gives SELCHANGE; the double-click on "three" gives SELCHANGE then DBLCLK;
  // index 9 is ignored as "no such item"; UP moves from "three" to 1 with a last SELCHANGE.
  useScript(script::select(kPlain, 0) + script::dblclick(kPlain, "three") + script::select(kPlain, 9) + "key UP\n");
  ShowWindow(dialog_, SW_SHOWNORMAL);
  user::runModalLoop(dialog_);
  EXPECT_EQ(commandIds({LBN_SELCHANGE, LBN_DBLCLK}),
            (std::vector<std::pair<int, int>>{
                {kPlain, LBN_SELCHANGE}, {kPlain, LBN_SELCHANGE}, {kPlain, LBN_DBLCLK}, {kPlain, LBN_SELCHANGE}}));
  EXPECT_EQ(send(kPlain, LB_GETCURSEL), 1) << "UP from three";
  EXPECT_EQ(events("ignored").at(0)["why"], "no such item");
}

TEST_F(ListBoxes, ClickingAnEntryOutOfViewScrollsToIt) {
  char name[8];
  for (int i = 0; i < 50; ++i) {
    std::snprintf(name, sizeof name, "e%02d", i);
    send(kPlain, LB_ADDSTRING, 0, name);
  }
  useScript(script::select(kPlain, "e40"));
  ShowWindow(dialog_, SW_SHOWNORMAL);
  user::runModalLoop(dialog_);
  EXPECT_EQ(send(kPlain, LB_GETCURSEL), 40);
  LRESULT top = send(kPlain, LB_GETTOPINDEX);
  EXPECT_LE(top, 40);
  // The 40-pixel-high box shows only a few rows, so selecting e40 must scroll. The top index ends
  // above 30 and no later than 40.
  EXPECT_GT(top, 30);
}

}  // namespace
}  // namespace tl::test
