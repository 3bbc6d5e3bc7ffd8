// The resource-script reader on small scripts: what each statement gives, and a clear error
// with its line for each kind of fault.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include <windows.h>

#include "kernel/resource_script.h"

namespace {

using tl::res::parseResourceScript;
using tl::res::ResourceError;

TEST(ResourceScript, ShortFormsDefinesStylesAndEscapes) {
  const char* text = R"(// a comment
#include <windows.h>
#define IDC_NAME 0x10
#define EDGE (4 + 2)
TEST_ICON ICON "a.ico"
#define NUMBERED 7
NUMBERED BITMAP DISCARDABLE "b.bmp"
Test DIALOG EDGE, -3, 100, 50
STYLE WS_POPUP | WS_CAPTION
CAPTION "Say ""hi""\t\\"
FONT 9, "Helv"
{
  LTEXT "left", -1, 1, 2, 3, 4
  DEFPUSHBUTTON "&Go", IDOK, 5, 6, 7, 8, NOT WS_TABSTOP | WS_DISABLED
  EDITTEXT IDC_NAME, 9, 10, 11, 12, ES_AUTOHSCROLL
  LISTBOX 20, 1, 1, 1, 1
  /* a frame */ CONTROL "", -1, "BorShade", 1 | NOT WS_VISIBLE, 0, 0, 10, 10
}
)";
  auto script = parseResourceScript(text, "test.rc");
  ASSERT_EQ(script.icons.size(), 1u);
  EXPECT_EQ(script.icons[0].name, "TEST_ICON");
  EXPECT_EQ(script.icons[0].file, "a.ico");
  ASSERT_EQ(script.bitmaps.size(), 1u);
  EXPECT_EQ(script.bitmaps[0].name, "#7");
  ASSERT_EQ(script.dialogs.size(), 1u);
  const auto& dialog = script.dialogs[0];
  EXPECT_EQ(dialog.x, 6);
  EXPECT_EQ(dialog.y, -3);
  EXPECT_EQ(dialog.caption, "Say \"hi\"\t\\");
  EXPECT_EQ(dialog.style, static_cast<uint32_t>(WS_POPUP | WS_CAPTION | DS_SETFONT));
  ASSERT_EQ(dialog.items.size(), 5u);
  EXPECT_EQ(dialog.items[0].style, static_cast<uint32_t>(WS_CHILD | WS_VISIBLE | SS_LEFT | WS_GROUP));
  EXPECT_EQ(dialog.items[1].className, "Button");
  EXPECT_EQ(dialog.items[1].id, IDOK);
  EXPECT_EQ(dialog.items[1].style, static_cast<uint32_t>(WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON | WS_DISABLED));
  EXPECT_EQ(dialog.items[2].id, 0x10);
  EXPECT_EQ(dialog.items[2].text, "");
  EXPECT_EQ(dialog.items[2].style,
            static_cast<uint32_t>(WS_CHILD | WS_VISIBLE | ES_LEFT | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL));
  EXPECT_EQ(dialog.items[3].className, "ListBox");
  EXPECT_EQ(dialog.items[4].style, static_cast<uint32_t>(WS_CHILD | 1));
}

TEST(ResourceScript, DialogWithoutStyleGetsThePopupDefaults) {
  auto script = parseResourceScript("D DIALOG 0, 0, 10, 10\nBEGIN\nEND\n");
  EXPECT_EQ(script.dialogs.at(0).style, static_cast<uint32_t>(WS_POPUP | WS_BORDER | WS_SYSMENU));
  EXPECT_TRUE(script.dialogs.at(0).items.empty());
}

TEST(ResourceScript, DialogExAcceptsItsExtraFields) {
  auto script = parseResourceScript(
      "D DIALOGEX 1, 2, 3, 4, 99\nEXSTYLE 8\nFONT 8, \"Helv\", 400, 0, 1\nBEGIN\n"
      "CONTROL \"x\", 5, \"Button\", BS_PUSHBUTTON, 1, 1, 1, 1, 0, 77\nEND\n");
  ASSERT_EQ(script.dialogs.at(0).items.size(), 1u);
  EXPECT_EQ(script.dialogs[0].fontName, "Helv");
}

// Headers by name, for the scripts' #include "name".
tl::res::IncludeReader headers(std::map<std::string, std::string> files) {
  return [files = std::move(files)](const std::string& name) -> std::optional<std::string> {
    auto found = files.find(name);
    if (found == files.end()) return std::nullopt;
    return found->second;
  };
}

TEST(ResourceScript, IncludedHeadersAndUserDefinedData) {
  const char* text = R"(#include "ids.h"
D DIALOG 0, 0, 10, 10
BEGIN
  PUSHBUTTON "&Go", IDC_GO, 1, 1, 1, 1
END
DIALOG_NAME PARTS
BEGIN
  "go", IDC_GO,
  "sum", IDC_GO + 1
END
7 RCDATA { "a" }
)";
  auto script = parseResourceScript(text, "test.rc",
                                    headers({{"ids.h", "/* numbers */\n#include \"more.h\"\n#define IDC_GO 40\n"},
                                             {"more.h", "#define DIALOG_NAME \"Named\"\n"}}));
  ASSERT_EQ(script.dialogs.size(), 1u);
  EXPECT_EQ(script.dialogs[0].items.at(0).id, 40);
  ASSERT_EQ(script.data.size(), 2u);
  EXPECT_EQ(script.data[0].type, "PARTS");
  EXPECT_EQ(script.data[0].name, "Named");
  EXPECT_EQ(script.data[0].values, (std::vector<tl::res::DataValue>{"go", int64_t{40}, "sum", int64_t{41}}));
  EXPECT_EQ(script.data[1].type, "RCDATA");
  EXPECT_EQ(script.data[1].name, "#7");
  EXPECT_EQ(script.data[1].values, (std::vector<tl::res::DataValue>{"a"}));
}

TEST(ResourceScript, AFaultInAHeaderNamesTheHeader) {
  struct Case {
    const char* header;
    const char* message;
  };
  const Case cases[] = {
      {"#define A 1\n#if A\n", "ids.h:2: unsupported directive #if"},
      {"#include \"ids.h\"\n", "#include nested too deeply"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      parseResourceScript("#include \"ids.h\"\n", "bad.rc", headers({{"ids.h", c.header}}));
      ADD_FAILURE() << "accepted";
    } catch (const ResourceError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

struct Faulty {
  const char* text;
  const char* message;  // part of the error's text, with its line
};

// Shown in test output by the fault it must report.
void PrintTo(const Faulty& faulty, std::ostream* out) { *out << '"' << faulty.message << '"'; }

class ResourceScriptFaults : public testing::TestWithParam<Faulty> {};

TEST_P(ResourceScriptFaults, RefusedWithLineAndReason) {
  try {
    parseResourceScript(GetParam().text, "bad.rc");
    FAIL() << "accepted: " << GetParam().text;
  } catch (const ResourceError& error) {
    EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos) << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResourceScriptFaults,
    testing::Values(
        Faulty{"D DIALOG 0, 0, 10, 10\nBEGIN\n  LTEXT \"x\", 1, 2, 3\nEND\n", "bad.rc:3: expected ','"},
        Faulty{"D DIALOG 0, 0, 10, 10\nBEGIN\n  LTEXT \"x, 1, 2, 3, 4\nEND\n", "bad.rc:3: unterminated string"},
        Faulty{"D DIALOG 0, 0, 10, 10\nBEGIN\n", "bad.rc:3: dialog D has no END"},
        Faulty{"D DIALOG 0, 0, 10\n", "expected ','"},
        Faulty{"D DIALOG 0, 0, 10, 10\nSTYLE WS_BOGUS\nBEGIN\nEND\n", "bad.rc:2: unknown name WS_BOGUS"},
        Faulty{"D DIALOG 0, 0, 10, 10\nBEGIN\n  SCROLLBAR 1, 2, 3, 4, 5\nEND\n",
               "unsupported control statement SCROLLBAR"},
        Faulty{"D MENU\nBEGIN\nEND\n", "bad.rc:1: unsupported resource type MENU"},
        Faulty{"D DIALOG 0, 0, 10, 10\nMENU M\nBEGIN\nEND\n", "bad.rc:2: expected a dialog option or BEGIN"},
        Faulty{"/* open\n\n", "unterminated comment"}, Faulty{"#if 1\n", "bad.rc:1: unsupported directive #if"},
        Faulty{"#include \"ids.h\"\n", "bad.rc:1: cannot include \"ids.h\""},
        Faulty{"#include ids.h\n", "bad.rc:1: #include needs <header> or \"header\""},
        Faulty{"D PARTS\nBEGIN\n  \"a\" 1\nEND\n", "bad.rc:3: expected ','"},
        Faulty{"D PARTS\nBEGIN\n  \"a\",\n", "resource of type PARTS has no END"},
        Faulty{"D PARTS\nBEGIN\nEND\nd PARTS { 1 }\n", "bad.rc:4: resource d is defined twice"},
        Faulty{"D PARTS \"a.bin\"\n", "bad.rc:1: unsupported resource type PARTS"},
        Faulty{"#define F(x) x\n", "parameters"}, Faulty{"#define A 1\n#define A 2\n", "bad.rc:2: A is defined twice"},
        Faulty{"#define A #define B\n", "directive cannot stand inside another"},
        Faulty{"I ICON \"a.ico\"\ni ICON \"b.ico\"\n", "bad.rc:2: resource i is defined twice"},
        Faulty{"I ICON aico\n", "expected a file name in quotes"},
        Faulty{"D DIALOG 0, 0, 10, 99999\nBEGIN\nEND\n", "a height 99999 is out of range"},
        Faulty{"D DIALOG 0x, 0, 10, 10\n", "hexadecimal number without digits"},
        Faulty{"D DIALOG 99999999999, 0, 10, 10\n", "number too large"},
        Faulty{"D DIALOG 0, 0, 10, 10\nCAPTION \"a\\q\"\n", "unknown escape"},
        Faulty{"D DIALOG 0, 0, 10, 10\nSTYLE ((((((((((((((((((((((((((((((((((((1))))))))))))))))))))))))))))))))))\n",
               "nested too deeply"},
        Faulty{"D DIALOG 0, 0, 10, 10 @\n", "unexpected character '@'"},
        Faulty{"D DIALOG\n", "expected a number but found the end of the script"}));

}  // namespace
