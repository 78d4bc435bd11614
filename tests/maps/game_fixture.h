// Shared part of the map and interface-pack tests: a sandbox holding a game install, the
// program's folder with its pack folder, and the headless UI.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "archive/archive_control.h"
#include "platform/codepage.h"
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
  std::filesystem::path packDir() const { return dir() / "app" / u8"地图包"; }
  // A file of the pack folder by its GBK name.
  std::filesystem::path Pack(const std::string& gbkName) const {
    return packDir() / U8Path(codepage::GbkToUtf8(gbkName));
  }
  // A name given in GBK as the disk holds it: Linux keeps the bytes, as the pack server's
  // files have them; Windows names files in Unicode.
  static std::filesystem::path NativeName(const std::string& gbk) {
#ifdef _WIN32
    return U8Path(codepage::GbkToUtf8(gbk));
#else
    return gbk;
#endif
  }
  bool Present(const std::filesystem::path& path) const { return std::filesystem::exists(path); }

  // Archives the content of `source` into `zip` with GBK entry names, as the pack server's
  // packs are made: by Info-ZIP on Linux. A Windows test machine has no Info-ZIP, so there
  // the archive comes from our own MakeZip, which writes GBK names the same way.
  void ZipFolder(const std::filesystem::path& source, const std::filesystem::path& zip) const {
#ifdef _WIN32
    ASSERT_EQ(ArchiveControl().MakeZip(GbkPathOf(source), GbkPathOf(zip)), 1) << U8Text(zip);
#else
    std::string out;
    ASSERT_EQ(RunCommand("cd " + Quote(source) + " && zip -r -q " + Quote(zip) + " .", &out), 0)
        << out;
#endif
  }

  HeadlessUi ui_;
};

}  // namespace tv::test
