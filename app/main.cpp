// The terravane executable: the wx application and nothing else.
#include <cstdio>
#include <cstring>

#include "app/program.h"
#include "terravane_version.h"

wxIMPLEMENT_APP_NO_MAIN(tv::app::TerravaneApp);

int main(int argc, char** argv) {
  // Answered before the toolkit starts, so that it works without a display.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("terravane %s\n", TERRAVANE_VERSION);
      return 0;
    }
  }
  wxDISABLE_DEBUG_SUPPORT();
  return wxEntry(argc, argv);
}
