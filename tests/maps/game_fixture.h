// Shared part of the map and interface-pack tests: a sandbox holding a game install, the
// program's folder with its pack folder, and the headless UI.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "state/app_state.h"
#include "tests/support/file_tree.h"
#include "tests/support/headless_ui.h"
#include "tests/support/sandbox.h"

namespace tv::test {

// A game install ("LOL/TCLS/Client.exe", "LOL/Game/...") and the program's folder "app" with
// its pack folder, with GameDir pointing at the launcher and the UI headless.
class GameSandbox : public Sandbox {
 protected:
  void SetUp() override {
    Sandbox::SetUp();
    App() = AppState{};
    files::SetExecutableFolderForTests(GbkPath("app"));
    std::filesystem::create_directories(packDir());
    WriteFile("LOL/TCLS/Client.exe", "launcher");
    App().GameDir = GbkPath("LOL") + "\\TCLS\\Client.exe";
  }
  void TearDown() override {
    files::SetExecutableFolderForTests("");
    App() = AppState{};
    Sandbox::TearDown();
  }

  std::filesystem::path game() const { return dir() / "LOL/Game"; }
  std::filesystem::path packDir() const { return dir() / "app" / Utf8(u8"地图包"); }
  bool Present(const std::filesystem::path& path) const { return std::filesystem::exists(path); }

  HeadlessUi ui_;
};

}  // namespace tv::test
