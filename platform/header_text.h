// Plain-text pieces of HTTP handling, shared by the libcurl and WinINet layers.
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

// True when a host and port can name a connection: a host with text and no line break.
bool UsableHost(const std::string& host, int port);
// The request method as sent: upper case, GET when none is given.
std::string RequestVerb(const std::string& verb);
// True when no line of a caller's header block could start another header.
bool HeaderBlockIsSafe(std::string_view headers);
// The request path with what a request line cannot carry raw percent-encoded (spaces,
// control bytes; bytes over 0x7E too with `escapeHighBytes`), starting with "/".
std::string EscapePath(std::string_view path, bool escapeHighBytes);
// The cookie host rule: `host` is `domain` or a name ending in "." and `domain`; an
// address matches only itself. Both lower case.
bool DomainMatches(const std::string& host, const std::string& domain);

}  // namespace tv::inet::detail
