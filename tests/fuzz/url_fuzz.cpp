// URL splitting, and the search for the total in a range answer's headers, on any bytes.
#include "common/text_routines.h"
#include "tests/fuzz/fuzz_target.h"
#include "web/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tv;
  const std::string url = fuzz::AsText(data, size);
  const std::string host = UrlHost(url);
  const std::string path = UrlPath(url);
  const int port = UrlPort(url);
  UrlIsSecure(url);
  FUZZ_CHECK(port >= -1 && port <= 65535);
  FUZZ_CHECK(!path.empty() && path.front() == '/');
  FUZZ_CHECK(host.find('/') == std::string::npos);
  // The size probe reads "1-2/N" up to the line end, else the Content-Range line.
  std::string left = "1-2/", right = "\r\n";
  TextBetween(url, left, right);
  const size_t at = FindText(url, "Content-Range:", 1, true);
  FUZZ_CHECK(at == 0 || url.size() >= at - 1 + 14);
  for (long start : {-1L, 0L, 1L, 2L, 3L, static_cast<long>(size), static_cast<long>(size) + 2}) {
    std::string before = TextBefore(url, "\\", start);
    FUZZ_CHECK(before.size() <= url.size());
  }
  return 0;
}
