// The regular-expression object: a pattern and a subject of any bytes, matched within a
// bound of time. The first byte holds the flags; the pattern ends at the first LF.
#include <chrono>

#include "tests/fuzz/fuzz_target.h"
#include "web/regex_object.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tv;
  if (size < 1 || size > 4096) return 0;
  const std::string rest = fuzz::AsText(data + 1, size - 1);
  const size_t split = rest.find('\n');
  const std::string pattern = rest.substr(0, split);
  const std::string subject = split == std::string::npos ? "" : rest.substr(split + 1);
  const auto start = std::chrono::steady_clock::now();
  RegexObject regex;
  regex.Create(pattern, subject, data[0] & 1, data[0] & 2, data[0] & 4);
  const int count = regex.Count();
  for (int i = 1; i <= count + 1; ++i) {
    int position = -2;
    std::string value = regex.MatchValue(i, &position);
    FUZZ_CHECK(position >= -1 && position <= static_cast<int>(subject.size()));
    if (position >= 0) FUZZ_CHECK(subject.compare(position, value.size(), value) == 0);
    for (int g = 0; g <= regex.SubMatchCount() + 1; ++g) regex.SubMatch(i, g, &position);
  }
  regex.Replace("[$1|$&|$`|$'|$$|$99]");
  // The bound on a search as a whole keeps even a pathological pattern short.
  FUZZ_CHECK(std::chrono::steady_clock::now() - start < std::chrono::seconds(5));
  return 0;
}
