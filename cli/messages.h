// The command line's own texts in the user's language: gettext's catalogue where the
// platform has one, else the same catalogue compiled in (cli/message_table.h) under a
// Chinese interface language. The engine's texts stay as they are.
#pragma once

#include <string>

namespace tv::cli {

// Loads the catalogue of the user's locale; called once at start.
void InitMessages();

// `english` in the user's language, UTF-8.
const char* Tr(const char* english);

// Tr(`english`) with its one "%s" replaced by `value`.
std::string Tr(const char* english, const std::string& value);

}  // namespace tv::cli
