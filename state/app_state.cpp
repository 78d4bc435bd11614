// The program's global state and the folders derived from it.
#include "state/app_state.h"

#include "common/text_routines.h"
#include "platform/files.h"

namespace tv {

// Created on the first call and kept until the program exits.
AppState& App() {
  static AppState state;
  return state;
}

std::string GameRoot() { return TextBefore(App().GameDir, "TCLS"); }

bool HasGameFolder() { return !GameRoot().empty(); }

std::string GameFolder() { return GameRoot() + "Game"; }

// Depends only on the executable's folder, not on GameDir.
std::string DefaultMapBackup() { return PackDir() + "\\默认地图备份.zip"; }

std::string PackDir() { return files::ExecutableFolder() + "\\地图包"; }

bool EnsurePackDir() {
  const std::string folder = PackDir();
  if (folder.find('?') != std::string::npos) return false;
  // An existing folder is accepted as it is; otherwise CreateDirs is asked to make it.
  return files::IsDirectory(folder) || files::CreateDirs(folder);
}

}  // namespace tv
