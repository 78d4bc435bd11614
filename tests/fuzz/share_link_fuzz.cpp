// The share-link answers: their parser, the decoder of escaped texts, file-name parts.
#include "common/text_routines.h"
#include "platform/codepage.h"
#include "tests/fuzz/fuzz_target.h"
#include "web/js_unescape.h"
#include "web/share_link.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tv;
  if (size > 65536) return 0;
  const std::string text = fuzz::AsText(data, size);
  const std::string decoded = UnescapeJs(text);
  FUZZ_CHECK(decoded.find('\0') == std::string::npos);
  FUZZ_CHECK(decoded.size() <= 2 * size);
  // Valid GBK without anything that is or may start an escape comes back as it went in.
  bool gbk = false;
  codepage::GbkToUtf8(text, &gbk);
  bool plain = gbk && text.find_first_of(std::string("\\%\r\n\0", 5)) == std::string::npos &&
               FindText(text, "{$}") == 0 && FindText(text, "’") == 0;
  if (plain) FUZZ_CHECK(decoded == text);
  const ShareAnswer answer = ParseShareAnswer(text);
  for (const std::string& url : answer.urls) FUZZ_CHECK(url.find('"') == std::string::npos);
  const std::string extension = FileExtension(text);
  FUZZ_CHECK(extension.empty() || extension.front() == '.');
  IsShareLink(text);
  return 0;
}
