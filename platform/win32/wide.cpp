/*
 * Converts GBK text to and from the wide strings that Win32 calls take, going through the shared
 * code-page converter.
 */
#include "platform/win32/wide.h"

#include "platform/codepage.h"

namespace tv::win32 {

bool ToWide(std::string_view gbk, std::wstring& out) {
  std::u16string wide;
  out.clear();
  if (!codepage::ToUtf16(codepage::kGbk, gbk, wide)) return false;
  out.assign(wide.begin(), wide.end());
  return true;
}

std::string FromWide(std::wstring_view wide, bool* ok) {
  std::string out;
  std::u16string_view text(reinterpret_cast<const char16_t*>(wide.data()), wide.size());
  bool clean = codepage::FromUtf16(codepage::kGbk, text, out, nullptr);
  // A strict pass runs first, and only when it fails is the text converted again with "?" as the
  // replacement, so the caller always gets some text.
  if (!clean) codepage::FromUtf16(codepage::kGbk, text, out, "?");
  if (ok) *ok = clean;
  return out;
}

}  // namespace tv::win32
