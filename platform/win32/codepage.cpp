// Code-page conversion on MultiByteToWideChar and WideCharToMultiByte.
#include "platform/codepage.h"

#include <algorithm>
#include <atomic>

#include "platform/win32/wide.h"

// Fails the build unless narrow literals are compiled to GBK, since every text in this layer is
// treated as GBK.
static_assert(sizeof("引号") == 5, "narrow literals must be compiled to GBK (-fexec-charset=GBK)");

namespace tv::codepage {
namespace {

// The system converts without converter objects to open, so only the input handed to it
// is counted.
std::atomic<size_t> offeredBytes{0};

// The system code page of our texts is GBK whatever the user's ANSI code page is.
UINT SystemCodePage(int codePage) {
  // kAnsi maps to the same code page as kGbk, not to the user's ANSI code page; an unknown value
  // maps to 0, which the public functions treat as failure.
  switch (codePage) {
    case kAnsi:
    case kGbk:
      return 936;
    case kBig5:
      return 950;
    case kUtf8:
      return CP_UTF8;
    default:
      return 0;
  }
}

bool Decode(UINT cp, std::string_view text, std::u16string& out) {
  out.clear();
  if (text.empty()) return true;
  // Counted before the result is known, so failed attempts count too, and a text retried piece by
  // piece is counted again.
  offeredBytes.fetch_add(text.size(), std::memory_order_relaxed);
  // The first call only sizes the output; MB_ERR_INVALID_CHARS makes one invalid sequence fail the
  // whole call instead of being substituted.
  int n = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                              nullptr, 0);
  if (n <= 0) return false;
  out.resize(static_cast<size_t>(n));
  return MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                             reinterpret_cast<wchar_t*>(out.data()), n) == n;
}

// Bytes of the character starting at `at` in code page `cp`, as its decoder reads them.
size_t CharBytes(UINT cp, std::string_view text, size_t at) {
  unsigned char c = static_cast<unsigned char>(text[at]);
  size_t n = 1;
  if (cp == CP_UTF8) {
    // UTF-8 length from the lead byte: below 0xC0 (ASCII or a stray continuation byte) gives 1, so
    // 0xE4 gives 3; in the other code pages a byte from 0x81 to 0xFE starts a two-byte character.
    n = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  } else if (c >= 0x81 && c <= 0xFE) {
    n = 2;
  }
  // Clamped so that a character cut off at the end takes only the bytes left; decoding it then
  // fails.
  return std::min(n, text.size() - at);
}

// Character by character: what converts before the first fault; with `replacement`, each
// bad byte is replaced and skipped instead.
bool DecodeSlowly(UINT cp, std::string_view text, std::u16string& out,
                  const char16_t* replacement) {
  out.clear();
  bool clean = true;
  std::u16string one;
  for (size_t i = 0; i < text.size();) {
    size_t n = CharBytes(cp, text, i);
    if (Decode(cp, text.substr(i, n), one)) {
      out += one;
      i += n;
      continue;
    }
    clean = false;
    // Without a replacement the output stops at the first bad character; with one, only a single
    // byte is skipped, so the next byte is tried as the start of a character.
    if (!replacement) break;
    out += replacement;
    ++i;
  }
  return clean;
}

bool EncodeOne(UINT cp, std::u16string_view unit, std::string& out) {
  BOOL usedDefault = FALSE;
  // For UTF-8 the used-default pointer must be null, so unencodable input there is caught by
  // WC_ERR_INVALID_CHARS instead.
  BOOL* used = cp == CP_UTF8 ? nullptr : &usedDefault;
  DWORD flags = cp == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  const auto* wide = reinterpret_cast<const wchar_t*>(unit.data());
  offeredBytes.fetch_add(unit.size() * 2, std::memory_order_relaxed);
  int n = WideCharToMultiByte(cp, flags, wide, static_cast<int>(unit.size()), nullptr, 0, nullptr,
                              used);
  // A default character used means something could not be held, so the encoding counts as failed
  // rather than lossy.
  if (n <= 0 || usedDefault) return false;
  out.resize(static_cast<size_t>(n));
  n = WideCharToMultiByte(cp, flags, wide, static_cast<int>(unit.size()), out.data(), n, nullptr,
                          used);
  return n > 0 && !usedDefault;
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

bool ToUtf16(int codePage, std::string_view text, std::u16string& out) {
  UINT cp = SystemCodePage(codePage);
  out.clear();
  if (cp == 0) return false;
  // The fast path converts all at once; on failure DecodeSlowly leaves in `out` what converted
  // before the first bad character and returns false.
  return Decode(cp, text, out) || DecodeSlowly(cp, text, out, nullptr);
}

std::u16string ToUtf16Replacing(int codePage, std::string_view text, char16_t replacement) {
  UINT cp = SystemCodePage(codePage);
  std::u16string out;
  if (cp == 0) return out;
  // Zero-terminated so that DecodeSlowly can append it as a C string.
  const char16_t unit[2] = {replacement, u'\0'};
  // The result of DecodeSlowly is ignored: the caller gets the replaced text either way.
  if (!Decode(cp, text, out)) DecodeSlowly(cp, text, out, unit);
  return out;
}

bool FromUtf16(int codePage, std::u16string_view text, std::string& out, const char* defaultChar) {
  UINT cp = SystemCodePage(codePage);
  out.clear();
  if (cp == 0) return false;
  if (text.empty() || EncodeOne(cp, text, out)) return true;
  // Unit by unit (a surrogate pair as one), so that only what cannot be held is replaced.
  out.clear();
  std::string one;
  for (size_t i = 0; i < text.size();) {
    // A valid surrogate pair is encoded as one unit; an unpaired surrogate is tried alone.
    size_t n =
        IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]) ? 2 : 1;
    if (EncodeOne(cp, text.substr(i, n), one)) {
      out += one;
    } else if (defaultChar) {
      out += defaultChar;
    } else {
      // Without defaultChar one unencodable unit fails the whole call, and `out` then holds the
      // text encoded so far.
      return false;
    }
    i += n;
  }
  return true;
}

std::string GbkToUtf8(std::string_view gbk, bool* ok) {
  std::u16string wide;
  // Each bad GBK byte becomes "?", and `ok` reports only whether the input decoded cleanly, not
  // the UTF-8 encoding that follows.
  bool clean = Decode(936, gbk, wide) || DecodeSlowly(936, gbk, wide, u"?");
  std::string out;
  FromUtf16(kUtf8, wide, out, "?");
  if (ok) *ok = clean;
  return out;
}

std::string Utf8ToGbkText(std::string_view utf8, bool* ok) {
  std::string out;
  std::u16string wide;
  // The fast path needs the whole text to decode and fit GBK; otherwise each character is tried
  // alone, and a failure emits one "?" and advances one byte, so a 4-byte UTF-8 character GBK
  // cannot hold yields four "?".
  if (Decode(CP_UTF8, utf8, wide) && EncodeOne(936, wide, out)) {
    if (ok) *ok = true;
    return out;
  }
  out.clear();
  bool clean = true;
  std::string one;
  for (size_t i = 0; i < utf8.size();) {
    size_t n = CharBytes(CP_UTF8, utf8, i);
    if (Decode(CP_UTF8, utf8.substr(i, n), wide) && EncodeOne(936, wide, one)) {
      out += one;
      i += n;
    } else {
      clean = false;
      out += '?';
      ++i;
    }
  }
  if (ok) *ok = clean;
  return out;
}

// The first count is always 0, as the system needs no converters; the second is the bytes offered
// so far across all threads.
Work WorkSoFar() { return {0, offeredBytes.load()}; }

}  // namespace tv::codepage
