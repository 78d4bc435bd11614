/*
 * Implements 1-based search and slicing over GBK text, stepping one character at a time with
 * gbk::CharWidth so that a match both starts and ends on a character boundary. FindText and
 * FindLastText return a 1-based position, or 0 for none. TextBefore, TextBetween and TextAfterLast
 * build on them and subtract 1 before slicing. TextBetween first rewrites the quote token in its
 * markers into a double quote. Case folding changes single-byte characters only.
 */
#include "common/text_routines.h"

#include "platform/files.h"
#include "platform/gbk.h"

namespace tv {
namespace {

using gbk::CharWidth;

// Whether the characters from `at` end exactly at `end`: a marker that ends in a lone
// first byte must not match the first half of a character.
bool EndsOnBoundary(std::string_view text, size_t at, size_t end) {
  while (at < end) at += CharWidth(text, at);
  // When the characters step past `end`, the last one straddles it and the match is refused.
  return at == end;
}

// `at` is a character boundary of `text`.
bool MatchesAt(std::string_view text, size_t at, std::string_view marker, bool ignoreCase) {
  // Keeps substr inside the text when fewer bytes than the marker remain.
  if (text.size() - at < marker.size()) return false;
  std::string_view candidate = text.substr(at, marker.size());
  bool same = ignoreCase ? gbk::EqualsIgnoringAsciiCase(marker, candidate) : marker == candidate;
  return same && EndsOnBoundary(text, at, at + marker.size());
}

template <typename Fold>
std::string FoldSingleBytes(std::string_view text, Fold fold) {
  std::string out(text);
  // Only a single-byte character is folded, so the second byte of a double-byte character is never
  // changed, even when it equals an ASCII letter.
  for (size_t i = 0; i < out.size(); i += CharWidth(out, i)) {
    if (CharWidth(out, i) == 1) out[i] = fold(out[i]);
  }
  return out;
}

}  // namespace

size_t FindText(std::string_view text, std::string_view marker, size_t start, bool ignoreCase) {
  // A start of 0 counts as 1.
  if (start < 1) start = 1;
  // A start inside a double-byte character begins at the next character.
  for (size_t at = gbk::BoundaryAtOrAfter(text, start - 1); at < text.size();
       at += CharWidth(text, at)) {
    if (MatchesAt(text, at, marker, ignoreCase)) return at + 1;
  }
  return 0;
}

size_t FindLastText(std::string_view text, std::string_view marker, bool ignoreCase) {
  size_t last = 0;
  for (size_t at = 0; at < text.size(); at += CharWidth(text, at)) {
    if (MatchesAt(text, at, marker, ignoreCase)) {
      last = at + 1;
      if (marker.empty()) break;  // the empty marker stands only at position 1
    }
  }
  return last;
}

std::string TextBefore(std::string_view text, std::string_view marker, long start,
                       bool ignoreCase) {
  // A start below 1 counts as 1. With "ab=cd" and "=", FindText gives 3, so the first 2 bytes,
  // "ab", are returned.
  size_t c = FindText(text, marker, start < 1 ? 1 : static_cast<size_t>(start), ignoreCase);
  return c == 0 ? std::string() : std::string(text.substr(0, c - 1));
}

namespace {
void ReplaceQuoteToken(std::string& marker) {
  std::string out;
  size_t from = 1;
  // `from` is the 1-based position just after the last token found; each pass appends the text
  // before the next token and a double quote. When no token exists, `from` stays 1 and the marker
  // is left as it is.
  for (size_t at; (at = FindText(marker, kQuoteToken, from)) != 0; from = at + kQuoteToken.size()) {
    out.append(marker, from - 1, at - from).push_back('"');
  }
  if (from > 1) marker = out.append(marker, from - 1);
}
}  // namespace

std::string TextBetween(std::string_view text, std::string& left, std::string& right,
                        bool ignoreCase) {
  ReplaceQuoteToken(left);
  ReplaceQuoteToken(right);
  size_t a = FindText(text, left, 1, ignoreCase);
  if (a == 0) return {};
  // The right marker is searched only after the end of the first left marker.
  std::string_view rest = text.substr(a - 1 + left.size());
  size_t b = FindText(rest, right, 1, ignoreCase);
  return b == 0 ? std::string() : std::string(rest.substr(0, b - 1));
}

std::string TextAfterLast(std::string_view text, std::string_view marker, bool ignoreCase) {
  size_t at = FindLastText(text, marker, ignoreCase);
  // at - 1 + marker.size() is the byte just after the last match.
  return at == 0 ? std::string() : std::string(text.substr(at - 1 + marker.size()));
}

bool PathExists(const std::string& path) { return files::EntryExists(path); }

std::string AsciiLower(std::string_view text) { return FoldSingleBytes(text, gbk::FoldAscii); }

std::string AsciiUpper(std::string_view text) {
  return FoldSingleBytes(
      text, [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; });
}

std::string TrimSpaces(std::string_view text) {
  // Only the space character is trimmed; tabs and other blanks stay.
  size_t b = text.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  size_t e = text.find_last_not_of(' ');
  return std::string(text.substr(b, e - b + 1));
}

}  // namespace tv
