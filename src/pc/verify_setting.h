// Whether the program reads back what it wrote before it reports it done.
#pragma once

namespace pc {

// True unless the machine was told not to verify (the terminal build's --no-verify); the DOS
// program always verifies.
bool VerifySetting();

}  // namespace pc
