// The text console of the command-line programs: output that shows Chinese correctly
// and the user's request to stop (Ctrl-C, or the system asking the program to end).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tv::console {

// The program's arguments after its name, in UTF-8. Windows hands `argv` over in the
// ANSI code page, which cannot hold every name: there the wide command line is read.
std::vector<std::string> Arguments(int argc, char** argv);

// Writes UTF-8 text to standard error. A Windows console gets it as wide characters;
// a file or pipe gets the UTF-8 bytes on every system.
void WriteError(std::string_view utf8);
// The same for standard output.
void WriteOutput(std::string_view utf8);

// True when the user's interface language is Chinese: on Windows the user's UI language,
// elsewhere the language of the LC_MESSAGES locale.
bool UserLanguageIsChinese();

// True when standard error is an interactive console (progress may redraw one line).
bool ErrorIsTerminal();

// From now on the first interruption is only recorded (for the program to pause and save
// its work); a second one ends the program at once.
void CatchInterrupts();

// 0 while no interruption came; otherwise the exit status it asks for: 130 for Ctrl-C,
// 143 for a request to terminate.
int Interruption();

}  // namespace tv::console
