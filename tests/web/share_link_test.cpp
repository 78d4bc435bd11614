// File extensions of the names share links resolve to.
#include "web/share_link.h"

#include <gtest/gtest.h>

#include "tests/support/gbk_assert.h"

namespace tv {
namespace {

TEST(FileExtensionTest, TakesTheLastShortExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"pack.zip", ".zip"}, {"a.7z", ".7z"},     {"song.mp3", ""},    {"noext", ""},
      {"地图.ZIP", ".ZIP"}, {"x.tar.gz", ".gz"}, {"long.abcdef", ""}, {"", ""},
  };
  for (const auto& [name, ext] : cases) EXPECT_GBK_EQ(FileExtension(name), ext) << name;
}

}  // namespace
}  // namespace tv
