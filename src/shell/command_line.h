// Command line and usage text.
#pragma once

void ParseCommandLine(int argc, char** argv);
