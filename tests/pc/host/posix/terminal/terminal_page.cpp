// A page of known cells through the terminal front end, for the terminal tests: the emulated PC
// with nothing but this page in its text memory, shown in the terminal until a key is pressed.
//   disktwin_terminal_page glyphs|attributes [vga|mda]
// glyphs: the codes 00h-FFh in the first 256 cells (rows 0-3), in attribute 07h.
// attributes: the character 'X' in the attributes 00h-FFh, in the first 256 cells.
// The rest of the page is blank. Exit status 0 after the key, 2 for bad arguments.
#include <cstdio>
#include <cstring>

#include "pc/host/model/front_end.h"
#include "pc/host/model/machine.h"
#include "pc/host/model/machine_state.h"
#include "pc/host/model/video.h"
#include "pc/host/program/options.h"
#include "pc/keyboard_bios.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 ||
      (std::strcmp(argv[1], "glyphs") != 0 && std::strcmp(argv[1], "attributes") != 0)) {
    std::fprintf(stderr, "usage: disktwin_terminal_page glyphs|attributes [vga|mda]\n");
    return 2;
  }
  pc::host::Options options;
  if (argc == 3 && std::strcmp(argv[2], "mda") == 0) {
    options.adapter = pc::host::Adapter::kMda;
  } else if (argc == 3 && std::strcmp(argv[2], "vga") != 0) {
    std::fprintf(stderr, "disktwin_terminal_page: no adapter %s\n", argv[2]);
    return 2;
  }
  pc::host::InitMachine(options);
  const bool glyphs = std::strcmp(argv[1], "glyphs") == 0;
  for (int code = 0; code < 256; ++code) {
    pc::host::SetCursorPosition(0, static_cast<uint8_t>(code / pc::host::kMaxColumns),
                                static_cast<uint8_t>(code % pc::host::kMaxColumns));
    const uint8_t value = static_cast<uint8_t>(code);
    pc::host::WriteCharAndAttribute(glyphs ? value : 'X', glyphs ? 0x07 : value, 0, 1);
  }
  pc::host::SetCursorShape(0x2000);  // hidden
  pc::host::UseFrontEnd(pc::host::MakeTerminalFrontEnd());
  pc::ReadKeystroke();
  pc::host::EndRun(0, "");
}
