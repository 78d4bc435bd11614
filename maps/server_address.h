// Where the packs and the maker's site are fetched from: host:port from the environment
// (TERRAVANE_PACK_SERVER, TERRAVANE_SITE) when set, else the address built into the program.
// Users with their own pack server and tests on a free port set them.
#pragma once

#include <string>

namespace tv {

std::string PackServerAddress();
std::string SiteAddress();

}  // namespace tv
