// Entry-name rules of the archive control. GBK paths are walked character by character,
// so the trail byte 0x5C of a double-byte character is never taken for a backslash.
#include "archive/zip_names.h"

#include <array>

#include "common/text_routines.h"
#include "platform/codepage.h"
#include "platform/gbk.h"

namespace tv::zipnames {
namespace {

using gbk::CharWidth;

// Callers pass only character boundaries, reached by stepping with CharWidth from the start of the
// text.
bool IsSeparatorAt(std::string_view text, size_t i) {
  return CharWidth(text, i) == 1 && (text[i] == '/' || text[i] == '\\');
}

// Byte offset of the last separator, or npos.
size_t LastSeparator(std::string_view text) {
  // The scan runs forward from the start because only a forward walk knows where each character
  // begins. For example, "a\b/" gives 3.
  size_t last = std::string_view::npos;
  for (size_t i = 0; i < text.size(); i += CharWidth(text, i)) {
    if (IsSeparatorAt(text, i)) last = i;
  }
  return last;
}

// For example, "a/" has its last separator at 1 with size 2, so it is true, while "a/b" is false.
bool EndsWithSeparator(std::string_view text) {
  size_t last = LastSeparator(text);
  return last != std::string_view::npos && last + 1 == text.size();
}

// Spaces are ignored, so "..", ". ." and "..." qualify, while ".", "" and "a.." do not.
bool IsDotsSegment(std::string_view segment) {
  int dots = 0;
  for (char c : segment) {
    if (c == '.')
      ++dots;
    else if (c != ' ')
      return false;
  }
  return dots >= 2;
}

}  // namespace

bool ToGbk(std::string_view raw, unsigned long flags, std::string& gbk) {
  // Without the flag the stored bytes are taken as GBK unchanged, and this never fails.
  if (!(flags & kUtf8Flag)) {
    gbk.assign(raw);
    return true;
  }
  bool ok = false;
  gbk = codepage::Utf8ToGbkText(raw, &ok);
  return ok;
}

bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // Bytes 0x80 to 0xC1 (continuations and overlong two-byte leads) and 0xF5 upward give length 0
    // and are refused.
    const size_t length = lead < 0x80                    ? 1
                          : lead >= 0xC2 && lead <= 0xDF ? 2
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                         : 0;
    if (length == 0 || text.size() - i < length) return false;
    // 0x7F >> length keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four.
    std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      const auto trail = static_cast<unsigned char>(text[i + k]);
      if ((trail & 0xC0) != 0x80) return false;
      code = code << 6 | (trail & 0x3F);
    }
    // The smallest value each length may hold; for example, E0 80 80 decodes to 0, below 0x800,
    // and is refused as overlong.
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

bool IsSafe(std::string_view gbk) {
  if (gbk.empty() || IsSeparatorAt(gbk, 0)) return false;
  size_t start = 0;
  // i runs one step past the end so that the last segment is checked too; at the end it steps by 1
  // to leave the loop.
  for (size_t i = 0; i <= gbk.size(); i += i < gbk.size() ? CharWidth(gbk, i) : 1) {
    if (i < gbk.size() && CharWidth(gbk, i) == 1 && gbk[i] == ':') return false;
    if (i == gbk.size() || IsSeparatorAt(gbk, i)) {
      // For example, "a/../b" refuses the segment ".." starting at 2; the empty segment of "a//b"
      // passes.
      if (IsDotsSegment(gbk.substr(start, i - start))) return false;
      start = i + 1;
    }
  }
  return true;
}

bool IsFolderEntry(std::string_view gbk) { return EndsWithSeparator(gbk); }

std::string TargetPath(std::string_view folder, std::string_view gbk) {
  std::string path(folder);
  if (!EndsWithSeparator(folder)) path += '\\';
  for (size_t i = 0; i < gbk.size(); i += CharWidth(gbk, i)) {
    // Double-byte characters are copied whole and never translated.
    if (CharWidth(gbk, i) == 2)
      path.append(gbk.substr(i, 2));
    else
      path += gbk[i] == '/' ? '\\' : gbk[i];
  }
  return path;
}

std::string BareName(std::string_view path) {
  size_t last = LastSeparator(path);
  return std::string(last == std::string_view::npos ? path : path.substr(last + 1));
}

std::string ParentPath(std::string_view path) {
  size_t last = LastSeparator(path);
  // For example, "a\b\" gives "a\b".
  return last == std::string_view::npos ? std::string() : std::string(path.substr(0, last));
}

bool StoreUncompressed(std::string_view name) {
  static const std::array<std::string_view, 8> kPacked = {".zip", ".z",   ".zoo", ".arc",
                                                          ".lzh", ".arj", ".gz",  ".tgz"};
  const std::string lower = AsciiLower(name);
  for (std::string_view ext : kPacked) {
    // The size test comes first so that the subtraction cannot wrap for names shorter than the
    // extension.
    if (lower.size() >= ext.size() &&
        lower.compare(lower.size() - ext.size(), ext.size(), ext) == 0)
      return true;
  }
  return false;
}

}  // namespace tv::zipnames
