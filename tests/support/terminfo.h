// The system's terminal descriptions, as curses reads them.
#pragma once
#include <string>

// A string capability of terminal type `term` ("rmcup"); empty when it has none.
std::string TerminfoString(const char* term, const char* name);
