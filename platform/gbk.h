// Stepping through GBK text: the one rule every layer uses to find character boundaries,
// so that the second byte of a double-byte character (which may look like "\", "]" or a
// letter) is never taken for a character of its own.
#pragma once

#include <string_view>

namespace tv::gbk {

// Bytes 0x81-0xFE start a double-byte character. 0x80 (the euro sign) and 0xFF stand
// alone, as the code-page converter reads them.
constexpr bool IsLeadByte(char c) {
  auto b = static_cast<unsigned char>(c);
  return b >= 0x81 && b <= 0xFE;
}

// Bytes taken by the character at `at`; a lead byte at the very end stands alone.
constexpr size_t CharWidth(std::string_view text, size_t at) {
  return IsLeadByte(text[at]) && at + 1 < text.size() ? 2 : 1;
}

// The first character boundary at or after byte `pos` (the text's size at most). A byte
// that cannot lead is always the last of its character, so the walk starts after the
// nearest such byte before `pos` instead of at the front of the text.
constexpr size_t BoundaryAtOrAfter(std::string_view text, size_t pos) {
  if (pos >= text.size()) return text.size();
  size_t at = pos;
  while (at > 0 && IsLeadByte(text[at - 1])) --at;
  while (at < pos) at += CharWidth(text, at);
  return at;
}

constexpr char FoldAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Equal texts, with ASCII letters of single-byte characters compared without case and
// both bytes of double-byte characters compared exactly.
constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i += CharWidth(a, i)) {
    if (CharWidth(a, i) == 2) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
    } else if (FoldAscii(a[i]) != FoldAscii(b[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace tv::gbk
