// The edit control and the buttons, through their messages and through typing and clicking.
#include "user_fixture.h"
#include "support/script.h"

namespace tl::test {
namespace {

// Each test runs one dialog with two edit fields, an automatic check box and a push button. It
// then checks the script's dumps and the notifications the recorder kept. runWith hooks the
// WM_INITDIALOG work in before the run, so whatever it sets is what the script's first dump shows.
// editOf picks one control out of a dump by its ID.
constexpr int kEdit = 422, kLimited = 423, kCheck = 439, kPush = 403;

class Controls : public UserTest {
 protected:
  res::DialogTemplate controls() {
    return dialogTemplate({item(kEdit, "Edit", "*.wav", WS_TABSTOP | WS_BORDER),
                           item(kLimited, "Edit", "", WS_TABSTOP | WS_BORDER),
                           item(kCheck, "Button", "Loop", BS_AUTOCHECKBOX | WS_TABSTOP),
                           item(kPush, "Button", "All", BS_PUSHBUTTON | WS_TABSTOP)});
  }
  // Runs the dialog; `init` runs at WM_INITDIALOG; the script's dumps are returned.
  std::vector<Json> runWith(const std::function<void(HWND)>& init, const std::string& script) {
    // The lambda holds its own copy of init, so the copy lasts the whole run. It returns TRUE only
    // for WM_INITDIALOG and FALSE for every other message.
    recorder_.handler = [init](HWND hwnd, UINT msg, WPARAM, LPARAM) -> BOOL {
      if (msg == WM_INITDIALOG && init) init(hwnd);
      return msg == WM_INITDIALOG;
    };
    run(controls(), script);
    return events("dump");
  }
};

// Returns the dump entry whose id matches, or a null Json if no control has that ID. The button
// tests use it too.
Json editOf(const Json& dump, int id) {
  for (const Json& control : dump["controls"])
    if (control["id"] == id) return control;
  return nullptr;
}

TEST_F(Controls, TypingReplacesTheSelectionAndSetSelWithAllSelectsEverything) {
  auto dumps = runWith(
      [](HWND hwnd) {
        // This selects 0 through 0x7FFF, more than the text holds. The first dump shows it clamped
        // to {0, 5}, the five characters of "*.wav".
        SendDlgItemMessage(hwnd, kEdit, EM_SETSEL, 0, MAKELPARAM(0, 0x7FFF));
        SetFocus(GetDlgItem(hwnd, kEdit));
      },
      "dump\ntype \"song\"\ndump\nkey BACKSPACE\nkey HOME\ntype \"a\"\ndump\n" + script::focus(kEdit) +
          "type \"x\"\ndump\n");
  // Trace: "song" replaces the whole selection, leaving the caret at 4. BACKSPACE leaves "son",
  // HOME moves the caret to 0, and "a" makes "ason". The focus command then selects everything, so
  // "x" replaces it all.
  ASSERT_EQ(dumps.size(), 4u);
  EXPECT_EQ(editOf(dumps[0], kEdit)["sel"], Json::array({0, 5}));
  EXPECT_EQ(editOf(dumps[1], kEdit)["text"], "song");
  EXPECT_EQ(editOf(dumps[1], kEdit)["sel"], Json::array({4, 4}));
  EXPECT_EQ(editOf(dumps[2], kEdit)["text"], "ason");
  EXPECT_EQ(editOf(dumps[3], kEdit)["text"], "x") << "focus as Tab gives it selects the whole text";
  std::vector<int> codes;
  for (auto [id, code] : commandIds())
    if (id == kEdit) codes.push_back(code);
  EXPECT_NE(std::find(codes.begin(), codes.end(), EN_CHANGE), codes.end());
}

TEST_F(Controls, TheTextLimitRefusesWhatDoesNotFit) {
  auto dumps = runWith([](HWND hwnd) { SendDlgItemMessage(hwnd, kLimited, EM_LIMITTEXT, 3, 0); },
                       script::focus(kLimited) + "type \"abcdef\"\ndump\n");
  EXPECT_EQ(editOf(dumps.at(0), kLimited)["text"], "abc");
  int maxText = 0;
  // Each of the three refused characters (d, e and f) must send its own EN_MAXTEXT. Each bool adds
  // 0 or 1 to the count.
  for (auto [id, code] : commandIds()) maxText += id == kLimited && code == EN_MAXTEXT;
  EXPECT_EQ(maxText, 3);
}

TEST_F(Controls, WindowTextThroughTheDialogItemFunctions) {
  std::string read;
  UINT number = 0;
  BOOL translated = FALSE;
  runWith(
      [&](HWND hwnd) {
        SetDlgItemText(hwnd, kEdit, "1234");
        char small[3];
        // A three-byte buffer holds two characters and the terminator, so "1234" reads back as
        // "12".
        EXPECT_EQ(GetDlgItemText(hwnd, kEdit, small, sizeof small), 2) << "never more than the buffer holds";
        read = small;
        number = GetDlgItemInt(hwnd, kEdit, &translated, FALSE);
        EXPECT_EQ(GetWindowTextLength(GetDlgItem(hwnd, kEdit)), 4);
      },
      "");
  EXPECT_EQ(read, "12");
  EXPECT_EQ(number, 1234u);
  EXPECT_TRUE(translated);
}

TEST_F(Controls, ButtonsCheckAndNotifyOnClicksOnly) {
  // Starts at neither 0 nor 1, so the check below fails if IsDlgButtonChecked was never reached.
  UINT checkedAtInit = 9;
  auto dumps = runWith(
      [&](HWND hwnd) {
        CheckDlgButton(hwnd, kCheck, 1);
        checkedAtInit = IsDlgButtonChecked(hwnd, kCheck);
        CheckDlgButton(hwnd, kPush, 1);
      },
      "dump\n" + script::click(kCheck) + "dump\n");
  EXPECT_EQ(checkedAtInit, 1u);
  EXPECT_EQ(editOf(dumps.at(0), kCheck)["checked"], 1);
  EXPECT_EQ(editOf(dumps.at(0), kPush)["checked"], 0) << "a push button has no check";
  EXPECT_EQ(editOf(dumps.at(1), kCheck)["checked"], 0);
  // Only the scripted click shows up here. The two CheckDlgButton calls at init send no
  // BN_CLICKED, and the click turns the check from 1 to 0.
  EXPECT_EQ(commandIds({BN_CLICKED}), (std::vector<std::pair<int, int>>{{kCheck, BN_CLICKED}}))
      << "BM_SETCHECK notifies nobody";
}

}  // namespace
}  // namespace tl::test
