// Traditional to simplified Chinese on a character table compiled into the program. It
// is made at build time from the very dictionary the Linux build reads through OpenCC,
// so both systems give the same answer (the system's own mapping differs between
// Windows versions and is missing under Wine).
#include "platform/simplify.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace tv::simplify {
namespace {

struct Entry {
  const char8_t* traditional;
  const char8_t* simplified;
};

constexpr Entry kTable[] = {
#include "simplify_table.inc"
};

std::string_view View(const char8_t* text) { return reinterpret_cast<const char*>(text); }

size_t LongestKey() {
  size_t n = 0;
  for (const Entry& e : kTable) n = std::max(n, View(e.traditional).size());
  return n;
}

// A valid UTF-8 character's length at `at`, or 0.
size_t CharLength(std::string_view s, size_t at) {
  auto c = static_cast<unsigned char>(s[at]);
  size_t n = c < 0x80                  ? 1
             : (c >= 0xC2 && c < 0xE0) ? 2
             : (c >= 0xE0 && c < 0xF0) ? 3
             : (c >= 0xF0 && c < 0xF5) ? 4
                                       : 0;
  if (n == 0 || at + n > s.size()) return 0;
  for (size_t i = 1; i < n; ++i)
    if ((static_cast<unsigned char>(s[at + i]) & 0xC0) != 0x80) return 0;
  return n;
}

const Entry* Find(std::string_view key) {
  auto it =
      std::lower_bound(std::begin(kTable), std::end(kTable), key,
                       [](const Entry& e, std::string_view k) { return View(e.traditional) < k; });
  return it != std::end(kTable) && View(it->traditional) == key ? it : nullptr;
}

}  // namespace

bool TraditionalToSimplified(std::string_view utf8, std::string& out) {
  out.clear();
  static const size_t longest = LongestKey();
  for (size_t i = 0; i < utf8.size();) {
    // The longest entry that starts here wins, whole characters only.
    size_t best = 0;
    const Entry* found = nullptr;
    size_t end = i;
    while (end < utf8.size() && end - i < longest) {
      size_t n = CharLength(utf8, end);
      if (n == 0) break;
      end += n;
      if (const Entry* e = Find(utf8.substr(i, end - i))) {
        found = e;
        best = end - i;
      }
    }
    if (found) {
      out += View(found->simplified);
      i += best;
      continue;
    }
    size_t n = CharLength(utf8, i);
    if (n == 0) {
      out.clear();
      return false;
    }
    out.append(utf8.substr(i, n));
    i += n;
  }
  return true;
}

}  // namespace tv::simplify
