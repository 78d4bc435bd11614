// The message table made from a catalogue at build time: what the Windows build shows
// in Chinese. Runs on both builds; on Linux every row is also checked against gettext.
#include "cli/message_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#if defined(TERRAVANE_BUILD_LOCALE_DIR) && __has_include(<libintl.h>)
#include <libintl.h>

#include <clocale>
#include <cstdlib>
#define TERRAVANE_CHECK_GETTEXT 1
#endif

namespace tv::cli {
namespace {

constexpr MessagePair kFixture[] = {
#include "cli/table_fixture.inc"
};

std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

TEST(MessageTable, MadeFromTheCatalogueAsMsgfmtReadsIt) {
  const struct {
    const char* english;
    std::optional<std::string> translated;
  } cases[] = {
      {"plain", Utf8(u8"平常")},
      {"with %s; a semicolon [and brackets]", Utf8(u8"带 %s；分号 [和方括号]")},
      {"first line\nsecond \"quoted\" line\n", Utf8(u8"第一行\n第二行 \"引号\"\n")},
      {"back\\slash", Utf8(u8"反\\斜杠")},
      {"last", Utf8(u8"最后")},  // the entry that ends the file
      {"", std::nullopt},        // the header
      {"fuzzy", std::nullopt},
      {"untranslated", std::nullopt},
      {"obsolete", std::nullopt},
      {"plai", std::nullopt},  // whole texts only
  };
  for (const auto& [english, translated] : cases) {
    SCOPED_TRACE(english);
    const char* found = FindTranslation(kFixture, english);
    ASSERT_EQ(found != nullptr, translated.has_value());
    if (found) {
      EXPECT_EQ(found, *translated);
    }
  }
  EXPECT_EQ(std::size(kFixture), 5u);
}

TEST(MessageTable, ChineseRowsKeepTheirConversions) {
  const auto table = ChineseMessages();
  ASSERT_GT(table.size(), 20u);
  EXPECT_EQ(FindTranslation(table, "no URL given"), Utf8(u8"没有给出网址"));
  for (const MessagePair& pair : table) {
    const std::string english = Utf8(pair.english), chinese = Utf8(pair.translated);
    SCOPED_TRACE(english);
    // A row cut or run together by the table maker would lose or gain a %s.
    EXPECT_EQ(std::count(english.begin(), english.end(), '%'),
              std::count(chinese.begin(), chinese.end(), '%'));
  }
}

#ifdef TERRAVANE_CHECK_GETTEXT
TEST(MessageTable, EveryRowIsWhatGettextGivesUnderAChineseLocale) {
  ASSERT_NE(std::setlocale(LC_ALL, "zh_CN.UTF-8"), nullptr)
      << "the zh_CN.UTF-8 locale is missing (scripts/install-deps installs it)";
  unsetenv("LANGUAGE");
  bindtextdomain("terravane-dl", TERRAVANE_BUILD_LOCALE_DIR);
  bind_textdomain_codeset("terravane-dl", "UTF-8");
  for (const MessagePair& pair : ChineseMessages()) {
    const char* english = reinterpret_cast<const char*>(pair.english);
    SCOPED_TRACE(english);
    EXPECT_EQ(std::string(dgettext("terravane-dl", english)), Utf8(pair.translated));
  }
  std::setlocale(LC_ALL, "C");
}
#endif

}  // namespace
}  // namespace tv::cli
