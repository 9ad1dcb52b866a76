// Key scripts and the keystrokes of a US PC keyboard.
#include <gtest/gtest.h>

#include "pc/host/model/keyboard.h"
#include "pc/host/model/machine.h"
#include "pc/host/model/machine_state.h"
#include "pc/keyboard_bios.h"

namespace {

struct KeyCase {
  const char* script;
  uint16_t ax;
};

TEST(HostKeyboard, ScriptTokensTypeTheBiosPairs) {
  const KeyCase cases[] = {
      {"<Enter>", 0x1C0D},     {"<Esc>", 0x011B},       {"<Tab>", 0x0F09},
      {"<Bksp>", 0x0E08},      {"<Space>", 0x3920},     {"<F1>", 0x3B00},
      {"<F10>", 0x4400},       {"<Up>", 0x4800},        {"<Down>", 0x5000},
      {"<Left>", 0x4B00},      {"<Right>", 0x4D00},     {"<Home>", 0x4700},
      {"<End>", 0x4F00},       {"<PgUp>", 0x4900},      {"<PgDn>", 0x5100},
      {"<Ins>", 0x5200},       {"<Del>", 0x5300},       {"<Alt-A>", 0x1E00},
      {"<Alt-m>", 0x3200},     {"<Ctrl-A>", 0x1E01},    {"<Ctrl-z>", 0x2C1A},
      {"<raw:00,03>", 0x0300}, {"<raw:E0,00>", 0x00E0}, {"<lt>", 0x333C},
      {"<raw:0,3B>", 0x3B00},  {"<raw:d,1c>", 0x1C0D},  {"<RAW:1,1>", 0x0101},
      {"<enter>", 0x1C0D},     {"a", 0x1E61},           {"A", 0x1E41},
      {"1", 0x0231},           {"!", 0x0221},           {"0", 0x0B30},
      {"-", 0x0C2D},           {"=", 0x0D3D},           {"[", 0x1A5B},
      {"}", 0x1B7D},           {";", 0x273B},           {"\"", 0x2822},
      {"`", 0x2960},           {"\\", 0x2B5C},          {"|", 0x2B7C},
      {"z", 0x2C7A},           {"/", 0x352F},           {"?", 0x353F},
      {" ", 0x3920},           {">", 0x343E},           {"\t", 0x0F09},
      {"<KP7>", 0x4737},       {"<KP0>", 0x5230},       {"<KP.>", 0x532E},
      {"<KPEnter>", 0x1C0D},   {"<KP/>", 0x352F},       {"<kp5>", 0x4C35},
      {"\xC3\xA9", 0x0082},  // é: cp437 82h, no scan
      {"<F11>", 0x8500},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.script);
    std::vector<pc::host::ScriptItem> items;
    std::string error;
    ASSERT_TRUE(pc::host::ParseKeyScript(c.script, items, error)) << error;
    ASSERT_EQ(items.size(), 1u);
    EXPECT_FALSE(items[0].isAction);
    EXPECT_EQ(items[0].ax, c.ax);
  }
}

TEST(HostKeyboard, BadTokensAreRefusedWithTheirText) {
  const char* scripts[] = {"ab<Foo>",  "<Alt-1>",     "<Ctrl-AB>",   "<raw:123,00>", "<raw:,3B>",
                           "<raw:00>", "<raw:0,3,4>", "<raw:GG,00>", "<F11",         "<>",
                           "x\x01y",   "\xE2\x82\xAC"};  // a euro sign: no cp437 glyph
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    std::vector<pc::host::ScriptItem> items;
    std::string error;
    EXPECT_FALSE(pc::host::ParseKeyScript(script, items, error));
    EXPECT_NE(error.find("key script"), std::string::npos) << error;
  }
  std::vector<pc::host::ScriptItem> items;
  std::string error;
  pc::host::ParseKeyScript("ab<Foo>", items, error);
  EXPECT_NE(error.find("<Foo>"), std::string::npos) << error;
}

TEST(HostKeyboard, QueuedKeysComeBackInOrderAndActionsRunBetweenThem) {
  pc::host::InitMachine(pc::host::Options{});
  std::vector<int> ran;
  pc::host::RegisterScriptAction("test-mark", [&ran] { ran.push_back(pc::host::KeysRead()); });
  std::string error;
  ASSERT_TRUE(pc::host::QueueKeyScript("q\n<Enter>\r\n<test-mark><Up>", error)) << error;
  EXPECT_EQ(pc::ReadKeystroke(), 0x1071);
  EXPECT_EQ(pc::ReadKeystroke(), 0x1C0D);
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(pc::ReadKeystroke(), 0x4800);
  EXPECT_EQ(ran, std::vector<int>{2});  // ran once, after two keys, before the third
  // a failed script queues nothing
  EXPECT_FALSE(pc::host::QueueKeyScript("x<Nope>", error));
  ASSERT_TRUE(pc::host::QueueKeyScript("y", error));
  EXPECT_EQ(pc::ReadKeystroke(), 0x1579);
  pc::host::RegisterScriptAction("test-mark", [] {});
}

// The standard read passes over the keys only the enhanced keyboard has (scan codes above
// 84h: F11, F12 and their shifted forms), as the BIOS of a PC does (DOSBox-X's too, which
// tests/pc/dos/emulator compares with).
TEST(HostKeyboard, StandardReadPassesOverEnhancedKeyboardKeys) {
  pc::host::InitMachine(pc::host::Options{});
  std::string error;
  ASSERT_TRUE(
      pc::host::QueueKeyScript("<F11>a<raw:00,86><raw:00,84><raw:00,8C><F11><Enter>", error))
      << error;
  EXPECT_EQ(pc::ReadKeystroke(), 0x1E61);
  EXPECT_EQ(pc::host::KeysRead(), 1);      // the keys passed over are not counted as read
  EXPECT_EQ(pc::ReadKeystroke(), 0x8400);  // Ctrl-PgUp of the standard keyboard
  EXPECT_EQ(pc::ReadKeystroke(), 0x1C0D);
  EXPECT_EQ(pc::host::KeysRead(), 3);
}

}  // namespace
