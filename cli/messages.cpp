// The message catalogue of terravane-dl.
#include "cli/messages.h"

#if __has_include(<libintl.h>)
#include <libintl.h>

#include <clocale>
#define TERRAVANE_HAVE_GETTEXT 1
#else
#include "cli/message_table.h"
#include "platform/console.h"
#endif

namespace tv::cli {
namespace {

#ifdef TERRAVANE_HAVE_GETTEXT
constexpr char kDomain[] = "terravane-dl";
#else
// Without gettext the catalogue is compiled in, and the language is the user's
// interface language rather than a locale.
bool g_chinese = false;
#endif

}  // namespace

void InitMessages() {
#ifdef TERRAVANE_HAVE_GETTEXT
  // Only the language of messages follows the locale: numbers and character classes
  // stay those of C, which the parsers and the engine expect.
  std::setlocale(LC_MESSAGES, "");
  bindtextdomain(kDomain, TERRAVANE_LOCALE_DIR);
  bind_textdomain_codeset(kDomain, "UTF-8");
#else
  g_chinese = console::UserLanguageIsChinese();
#endif
}

const char* Tr(const char* english) {
#ifdef TERRAVANE_HAVE_GETTEXT
  return dgettext(kDomain, english);
#else
  const char* chinese = g_chinese ? FindTranslation(ChineseMessages(), english) : nullptr;
  return chinese ? chinese : english;
#endif
}

std::string Tr(const char* english, const std::string& value) {
  std::string text = Tr(english);
  if (auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, value);
  return text;
}

}  // namespace tv::cli
