// Display adapter identification: is the active display monochrome?
#include "video/identify.h"

#include "pc/memory.h"
#include "pc/ports.h"
#include "pc/video_bios.h"
#include "screen/text.h"

VideoInfoFields VideoInfo;

namespace {

constexpr uint8_t kSequencerMapMask = 0x02;  // the index written to the sequencer and read back
constexpr uint8_t kProbeByte = 0x55;
constexpr uint8_t kCombinationSupported = 0x1A;

// Hercules-class cards with a second page at B400h.
constexpr uint8_t kDisplayHercules = 3;
constexpr uint8_t kDisplayMonochrome = 1;
// EGA-class graphics memory at A000h without a readable sequencer index.
constexpr uint8_t kDisplayEgaGraphics = 4;
constexpr uint8_t kDisplayColorCard = 2;

bool ByteReadsBack(uint16_t segment) {
  pc::WriteMemoryByte(segment, 0, kProbeByte);
  return pc::ReadMemoryByte(segment, 0) == kProbeByte;
}

void Classify() {
  SetVideoMode(pc::kMode80x25Color);
  if (CurrentVideoMode() != pc::kMode80x25Color) {
    SetVideoMode(pc::kModeMdaText);
    if (CurrentVideoMode() != pc::kModeMdaText) return;
    VideoInfo.displayCode =
        ByteReadsBack(pc::kHerculesPage1Segment) ? kDisplayHercules : kDisplayMonochrome;
    return;
  }
  pc::OutPortByte(pc::kSequencerIndexPort, kSequencerMapMask);
  if (pc::InPortByte(pc::kSequencerIndexPort) != kSequencerMapMask) {
    SetVideoMode(pc::kModeEga640x200);
    VideoInfo.displayCode =
        ByteReadsBack(pc::kEgaGraphicsSegment) ? kDisplayEgaGraphics : kDisplayColorCard;
    return;
  }
  pc::Registers regs = {pc::MakeWord(pc::kVideoDisplayCombination, 0x00), 0, 0, 0, false};
  pc::CallVideoBios(regs);
  if (pc::LowByte(regs.ax) == kCombinationSupported) VideoInfo.displayCode = pc::LowByte(regs.bx);
}

}  // namespace

void IdentifyVideo() {
  uint8_t startMode = CurrentVideoMode();
  Classify();
  SetVideoMode(startMode);
}
