#include "maps/server_address.h"

#include <cstdlib>

namespace tv {
namespace {

std::string FromEnvironment(const char* name, const char* builtIn) {
  const char* value = std::getenv(name);
  return value && *value ? value : builtIn;
}

}  // namespace

std::string PackServerAddress() {
  return FromEnvironment("TERRAVANE_PACK_SERVER", TERRAVANE_PACK_SERVER);
}

std::string SiteAddress() { return FromEnvironment("TERRAVANE_SITE", TERRAVANE_SITE); }

}  // namespace tv
