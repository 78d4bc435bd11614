// The message catalogue of terravane-dl.
#include "cli/messages.h"

#if __has_include(<libintl.h>)
#include <libintl.h>

#include <clocale>
#define TERRAVANE_HAVE_GETTEXT 1
#endif

namespace tv::cli {
namespace {

[[maybe_unused]] constexpr char kDomain[] = "terravane-dl";

}  // namespace

void InitMessages() {
#ifdef TERRAVANE_HAVE_GETTEXT
  // Only the language of messages follows the locale: numbers and character classes
  // stay those of C, which the parsers and the engine expect.
  std::setlocale(LC_MESSAGES, "");
  bindtextdomain(kDomain, TERRAVANE_LOCALE_DIR);
  bind_textdomain_codeset(kDomain, "UTF-8");
#endif
}

const char* Tr(const char* english) {
#ifdef TERRAVANE_HAVE_GETTEXT
  return dgettext(kDomain, english);
#else
  return english;
#endif
}

std::string Tr(const char* english, const std::string& value) {
  std::string text = Tr(english);
  if (auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, value);
  return text;
}

}  // namespace tv::cli
