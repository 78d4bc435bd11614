// What the shared file code asks of each system's file layer.
#pragma once

#include <string>

namespace tv::files::detail {

// The running executable's folder as the system names it (GBK, no trailing separator),
// whatever a test has set in its place.
std::string SystemExecutableFolder();

}  // namespace tv::files::detail
