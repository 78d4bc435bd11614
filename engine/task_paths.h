// The names of a download's files on disk: the target, the partial file the workers
// write ("!BT" after the target's name) and the task file beside it (".Config" after the
// partial file's name).
#pragma once

#include <string>
#include <string_view>

namespace tv {

inline constexpr std::string_view kPartialSuffix = "!BT";
inline constexpr std::string_view kTaskFileSuffix = "!BT.Config";

// True when `path` names a partial file (it ends with "!BT").
inline bool IsPartialPath(std::string_view path) { return path.ends_with(kPartialSuffix); }

// The partial file of the target `path`.
inline std::string PartialPath(const std::string& path) {
  return path + std::string(kPartialSuffix);
}

// The target a partial file completes into; `path` itself when it is no partial file.
inline std::string TargetPath(const std::string& path) {
  return IsPartialPath(path) ? path.substr(0, path.size() - kPartialSuffix.size()) : path;
}

// The task file beside the partial file `partial`.
inline std::string TaskFilePath(const std::string& partial) { return partial + ".Config"; }

}  // namespace tv
