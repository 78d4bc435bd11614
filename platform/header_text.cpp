// Plain-text pieces of HTTP handling, shared by the libcurl and WinINet layers.
#include "platform/header_text.h"

#include <algorithm>
#include <cctype>

namespace tv::inet::detail {

// Compares only the first prefix.size() bytes, so an empty prefix matches any text and a shorter
// text never matches.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

bool BreaksHeaderLine(std::string_view text) {
  // The explicit length 3 keeps the zero byte in the set; a plain literal would end the set before
  // it.
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::string Trimmed(std::string_view text) {
  size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  size_t e = text.find_last_not_of(" \t\r\n");
  // Whenever b is found, e is too and e >= b; for "  ab \n" b is 2 and e is 3, giving "ab".
  return std::string(text.substr(b, e - b + 1));
}

std::vector<std::string> HeaderLines(std::string_view block) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < block.size()) {
    size_t end = block.find('\n', start);
    if (end == std::string_view::npos) end = block.size();
    std::string line(block.substr(start, end - start));
    // Only one CR before the LF is removed; blank lines, including the blank line that ends a
    // header block, are dropped, so callers cannot see where a block ended.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(std::move(line));
    // When the last line has no LF, end is block.size() and start becomes size + 1, which ends the
    // loop.
    start = end + 1;
  }
  return lines;
}

std::string HeaderValue(std::string_view block, std::string_view name) {
  std::vector<std::string> lines = HeaderLines(block);
  // Index 0 is the first non-empty line, taken as the status line and never matched.
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    size_t colon = line.find(':');
    // The colon must sit exactly at name.size(), so "Location" matches "location: /a" (colon at 8)
    // but not "Location-X: a" or "Location : a".
    if (colon == name.size() && StartsWithNoCase(line, name))
      return Trimmed(line.substr(colon + 1));
  }
  return {};
}

bool UsableHost(const std::string& host, int port) {
  // Port 0 passes, since Connect takes it as the scheme's default port.
  return !Trimmed(host).empty() && !BreaksHeaderLine(host) && port >= 0 && port <= 65535;
}

std::string RequestVerb(const std::string& verb) {
  std::string method = verb.empty() ? "GET" : verb;
  std::transform(method.begin(), method.end(), method.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return method;
}

bool HeaderBlockIsSafe(std::string_view headers) {
  // Lines end in LF or CR LF; a CR or zero inside a line would let a value start another.
  for (const std::string& line : HeaderLines(headers)) {
    // HeaderLines has already split at every LF and removed one trailing CR, so any CR or zero
    // byte found here sits inside a line.
    if (BreaksHeaderLine(line)) return false;
  }
  return true;
}

std::string EscapePath(std::string_view path, bool escapeHighBytes) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // A missing leading slash is added: "a b" becomes "/a%20b".
  if (path.empty() || path.front() != '/') out.push_back('/');
  for (unsigned char c : path) {
    // '%' itself is copied raw, so escapes already in the path pass through unchanged.
    if (c <= 0x20 || c == 0x7F || (escapeHighBytes && c > 0x7F)) {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

namespace {
bool IsIpAddress(const std::string& host) {
  // Any colon counts as an address, and so does a string of only digits and dots; an empty string
  // also counts, since find_first_not_of then returns npos.
  return host.find(':') != std::string::npos ||
         host.find_first_not_of("0123456789.") == std::string::npos;
}
}  // namespace

bool DomainMatches(const std::string& host, const std::string& domain) {
  if (host == domain) return true;
  return !IsIpAddress(host) && host.size() > domain.size() &&
         host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
         host[host.size() - domain.size() - 1] == '.';
}

}  // namespace tv::inet::detail
