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

// The lock file beside the partial file `partial`: whoever holds its lock owns the
// target, the partial file and the task file, across processes.
inline std::string LockFilePath(const std::string& partial) { return partial + ".Lock"; }

// The message of a start refused because another run holds the lock; the target's name
// follows it.
inline constexpr const char* kClaimedElsewhere = "另一个下载正在使用此文件,请等它结束后再试：";

// The task file beside the partial file `partial`.
inline std::string TaskFilePath(const std::string& partial) { return partial + ".Config"; }

}  // namespace tv
