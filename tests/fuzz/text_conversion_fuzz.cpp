// Text conversion: any bytes in any code page, at a cost bounded by their length.
#include "platform/codepage.h"
#include "tests/fuzz/fuzz_target.h"
#include "web/text_conversion.h"

// Loads the character table once, not in every run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tv::ToSimplified("\xbe\x57");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tv;
  const std::string text = fuzz::AsText(data, size);
  const codepage::Work before = codepage::WorkSoFar();
  Utf8ToGbk(text);
  Big5ToGbk(text);
  Big5ToSimplifiedGbk(text);
  ToSimplified(text);
  FromUtf16(ToUtf16(text, codepage::kGbk), codepage::kBig5);
  bool ok = false;
  std::string utf8 = codepage::GbkToUtf8(text, &ok);
  // Valid GBK survives the way to UTF-8 and back unchanged.
  if (ok) FUZZ_CHECK(codepage::Utf8ToGbkText(utf8) == text);
  const codepage::Work after = codepage::WorkSoFar();
  FUZZ_CHECK(after.convertersOpened - before.convertersOpened <= 16);
  FUZZ_CHECK(after.bytesOffered - before.bytesOffered <= 256 * (size + 16));
  return 0;
}
