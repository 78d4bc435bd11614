/*
 * Gives each test a fresh folder under the system temporary directory: mkdtemp creates it in
 * SetUp, and TearDown removes it with everything inside. GbkPathOf converts the folder's UTF-8
 * form so core code can be handed paths as GBK text. WriteFile and ReadFile copy bytes unchanged
 * in binary mode below the folder.
 */
#include "tests/support/sandbox.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "platform/codepage.h"

namespace tv::test {

void Sandbox::SetUp() {
  std::string pattern = (std::filesystem::temp_directory_path() / "terravane-test-XXXXXX").string();
  // On failure the assertion returns from SetUp with dir_ left empty, and the test body does not
  // run.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  dir_ = pattern;
}

void Sandbox::TearDown() {
  std::error_code ec;
  // Tests make files read-only on purpose; give write access back so removal succeeds.
  for (auto it = std::filesystem::recursive_directory_iterator(dir_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(dir_, ec);
}

std::string Sandbox::GbkPath(const std::string& gbkRelative) const {
  std::string base = GbkPathOf(dir_);
  // An empty name gives the folder itself. Only the base is converted here, so `gbkRelative` must
  // already be GBK.
  return gbkRelative.empty() ? base : base + "/" + gbkRelative;
}

std::string Sandbox::GbkPathOf(const std::filesystem::path& native) {
  const std::u8string utf8 = native.u8string();
  return codepage::Utf8ToGbkText(std::string(utf8.begin(), utf8.end()));
}

void Sandbox::WriteFile(const std::filesystem::path& relative, const std::string& content) const {
  auto path = dir_ / relative;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::string Sandbox::ReadFile(const std::filesystem::path& relative) const {
  std::ifstream in(dir_ / relative, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace tv::test
