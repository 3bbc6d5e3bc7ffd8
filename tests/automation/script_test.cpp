// The script language: every command, quoting and escapes, comments, and the errors it reports.
#include <gtest/gtest.h>

#include <windows.h>

#include "automation/script.h"

namespace tl::automation {
namespace {

TEST(Script, ParsesEveryCommand) {
  auto commands = parseScript(
      "# a comment line\n"
      "wait 3000\n"
      "click 406   # trailing comment\n"
      "select 424 2\n"
      "select 424 \"a.wav\"\n"
      "dblclick 426 \"[..]\"\n"
      "focus 422\n"
      "type \"say \\\"hi\\\" \\\\ c:\\music\\*.mid # not a comment\"\n"
      "key shift+tab\n"
      "key ALT+X\n"
      "sysmenu close\n"
      "sysmenu 450\n"
      "drop /tmp/a.wav \"/tmp/with space.wav\"\n"
      "\n"
      "Minimize\n"
      "restore\n"
      "dump\n"
      "resources\n"
      "mark \"player\"\n"
      "bus\n"
      "bus 250\n"
      "resize 640 360\n"
      "activate \"clip.mp4\"\n"
      "end\n");
  ASSERT_EQ(commands.size(), 22u);
  EXPECT_EQ(commands[0].kind, CommandKind::Wait);
  EXPECT_EQ(commands[0].number, 3000);
  EXPECT_EQ(commands[0].line, 2);
  EXPECT_EQ(commands[1].kind, CommandKind::Click);
  EXPECT_EQ(commands[1].number, 406);
  // A bare number after select fills index. A quoted word leaves index empty and fills text
  // instead.
  EXPECT_EQ(commands[2].index, 2);
  EXPECT_FALSE(commands[3].index);
  EXPECT_EQ(commands[3].text, "a.wav");
  EXPECT_EQ(commands[4].kind, CommandKind::DblClick);
  EXPECT_EQ(commands[4].text, "[..]");
  EXPECT_EQ(commands[5].kind, CommandKind::Focus);
  EXPECT_EQ(commands[6].text, "say \"hi\" \\ c:\\music\\*.mid # not a comment");
  // Key names ignore case. ALT+X sets the alt flag and stores the letter in lower case.
  EXPECT_EQ(commands[7].key.vk, static_cast<UINT>(VK_TAB));
  EXPECT_TRUE(commands[7].key.shift);
  EXPECT_TRUE(commands[8].key.alt);
  EXPECT_EQ(commands[8].key.letter, 'x');
  // The name "close" maps to SC_CLOSE, while a number is kept as given.
  EXPECT_EQ(commands[9].number, SC_CLOSE);
  EXPECT_EQ(commands[10].number, 450);
  EXPECT_EQ(commands[11].paths, (std::vector<std::string>{"/tmp/a.wav", "/tmp/with space.wav"}));
  EXPECT_EQ(commands[12].kind, CommandKind::Minimize);
  EXPECT_EQ(commands[12].line, 15);
  EXPECT_EQ(commands[13].kind, CommandKind::Restore);
  EXPECT_EQ(commands[14].kind, CommandKind::Dump);
  EXPECT_EQ(commands[15].kind, CommandKind::Resources);
  EXPECT_EQ(commands[16].text, "player");
  EXPECT_EQ(commands[17].kind, CommandKind::Bus);
  // A bare bus waits kBusWaitMs; a number overrides it.
  EXPECT_EQ(commands[17].number, kBusWaitMs);
  EXPECT_EQ(commands[18].number, 250);
  EXPECT_EQ(commands[19].kind, CommandKind::Resize);
  EXPECT_EQ(commands[19].width, 640);
  EXPECT_EQ(commands[19].height, 360);
  EXPECT_EQ(commands[20].kind, CommandKind::Activate);
  EXPECT_EQ(commands[20].text, "clip.mp4");
  EXPECT_EQ(commands[21].kind, CommandKind::End);
}

TEST(Script, KnowsEveryKeyName) {
  // Names are accepted in any case, including "alt+o". Refused: CTRL, an ALT+ with nothing after
  // it, and function keys outside F1 to F12 or with a leading zero or trailing characters.
  for (const char* name : {"ENTER", "ESC", "TAB", "SHIFT+TAB", "SPACE", "UP", "DOWN", "HOME", "END", "BACKSPACE",
                           "DELETE", "F1", "ALT+X", "ALT+F4", "ALT+SPACE", "alt+o"})
    EXPECT_TRUE(parseKeyName(name)) << name;
  EXPECT_EQ(parseKeyName("ALT+F4")->vk, static_cast<UINT>(VK_F4));
  EXPECT_EQ(parseKeyName("F1")->vk, static_cast<UINT>(VK_F1));
  EXPECT_EQ(parseKeyName("f11")->vk, static_cast<UINT>(VK_F11));
  // F12 equals VK_F1 + 11, so function keys map by their offset from VK_F1.
  EXPECT_EQ(parseKeyName("F12")->vk, static_cast<UINT>(VK_F1 + 11));
  for (const char* name : {"CTRL+C", "ALT+", "F0", "F13", "F01", "F1X", "F"}) EXPECT_FALSE(parseKeyName(name)) << name;
}

// A script that must fail, the line number the error must report, and a piece of text its message
// must contain.
struct BadLine {
  const char* script;
  int line;
  const char* message;
};

TEST(Script, ReportsTheFirstBadLine) {
  const BadLine cases[] = {
      {"dump\nfly 3\n", 2, "unknown command"},
      {"wait\n", 1, "usage"},
      {"wait -5\n", 1, "negative"},
      {"wait 10ms\n", 1, "number"},
      {"click \"406\"\n", 1, "number"},
      {"type hello\n", 1, "double quotes"},
      {"type \"open\n", 1, "unterminated"},
      {"mark \"a\"b\n", 1, "closing quote"},
      {"key CTRL+Q\n", 1, "unknown key"},
      {"sysmenu maximize\n", 1, "number"},
      {"select 424\n", 1, "usage"},
      {"drop\n", 1, "usage"},
      {"dump now\n", 1, "usage"},
      {"bus 1 2\n", 1, "usage"},
      {"bus soon\n", 1, "number"},
      {"resize 640\n", 1, "usage"},
      {"resize 0 480\n", 1, "1 to 4096"},
      {"resize 640 5000\n", 1, "1 to 4096"},
      {"activate clip\n", 1, "double quotes"},
      {"\"dump\"\n", 1, "begin the line"},
  };
  for (const BadLine& c : cases) {
    SCOPED_TRACE(c.script);
    // ADD_FAILURE records the failure but lets the loop go on, so one accepted script does not
    // hide the other cases.
    try {
      parseScript(c.script);
      ADD_FAILURE() << "accepted";
    } catch (const ScriptError& error) {
      // Messages are matched by substring, so the wording around each key phrase can change
      // freely.
      EXPECT_EQ(error.line(), c.line);
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace tl::automation
