// Plain-text pieces of HTTP header handling, shared by the libcurl and WinINet layers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tv::inet::detail {

// True when `text` starts with `prefix`, ignoring ASCII case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
// True when `text` holds CR, LF or a zero byte: it cannot go into a header line as it is.
bool BreaksHeaderLine(std::string_view text);
// `text` without leading and trailing blanks and line ends.
std::string Trimmed(std::string_view text);
// The lines of a CRLF (or LF) separated block, without their line ends; empty lines dropped.
std::vector<std::string> HeaderLines(std::string_view block);
// The trimmed value of the first header `name` (any case) after the status line of
// `block`; empty when there is none.
std::string HeaderValue(std::string_view block, std::string_view name);

}  // namespace tv::inet::detail
