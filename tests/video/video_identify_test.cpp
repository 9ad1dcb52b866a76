// Adapter identification on each adapter the emulated PC can have.
#include <gtest/gtest.h>

#include "pc/host/model/machine.h"
#include "pc/memory.h"
#include "pc/video_bios.h"
#include "video/identify.h"

namespace {

// Sets up the emulated PC with one adapter after another, runs IdentifyVideo and checks the
// display code it leaves in VideoInfo. The video mode in the BIOS data area must be the same after
// the call as before it. A second test repeats this on an EGA from a mode other than the one it
// starts in.
TEST(IdentifyVideoTest, ClassifiesEachAdapterAndPutsTheModeBack) {
  struct Case {
    pc::host::Adapter adapter;
    uint8_t displayCode;
  };
  const Case cases[] = {
      {pc::host::Adapter::kVga, 8}, {pc::host::Adapter::kVgaMono, 7},  {pc::host::Adapter::kEga, 4},
      {pc::host::Adapter::kCga, 2}, {pc::host::Adapter::kHercules, 3}, {pc::host::Adapter::kMda, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(pc::host::AdapterName(c.adapter));
    pc::host::Options options;
    options.adapter = c.adapter;
    pc::host::InitMachine(options);
    uint8_t startMode = pc::ReadMemoryByte(pc::kBiosDataSegment, pc::kBdaVideoMode);
    // VideoInfo is shared between cases, so clearing it keeps an earlier result from passing for
    // this one.
    VideoInfo.displayCode = 0;
    IdentifyVideo();
    EXPECT_EQ(VideoInfo.displayCode, c.displayCode);
    EXPECT_EQ(pc::ReadMemoryByte(pc::kBiosDataSegment, pc::kBdaVideoMode), startMode);
  }
}

TEST(IdentifyVideoTest, StartsFromWhateverModeIsCurrent) {
  pc::host::Options options;
  options.adapter = pc::host::Adapter::kEga;
  pc::host::InitMachine(options);
  pc::Registers regs = {0x0001, 0, 0, 0, false};  // 40x25 colour
  pc::CallVideoBios(regs);
  // Without this check, a mode call that did nothing would leave the final comparison proving
  // little.
  ASSERT_EQ(pc::ReadMemoryByte(pc::kBiosDataSegment, pc::kBdaVideoMode), 1);
  VideoInfo.displayCode = 0;
  IdentifyVideo();
  EXPECT_EQ(VideoInfo.displayCode, 4);
  EXPECT_EQ(pc::ReadMemoryByte(pc::kBiosDataSegment, pc::kBdaVideoMode), 1);
}

}  // namespace
