// The ZIP reader and extractor on any archive bytes: whatever it accepts, nothing may be
// written outside the target folder.
#include <fstream>

#include "archive/archive_control.h"
#include "tests/fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  using namespace tv;
  const fs::path scratch = fuzz::ScratchFolder();
  const fs::path archive = scratch / "in.zip";
  std::ofstream(archive, std::ios::binary).write(reinterpret_cast<const char*>(data), size);
  ArchiveControl control;
  control.ExtractZip(archive.string(), (scratch / "out").string());
  for (const auto& entry : fs::directory_iterator(scratch)) {
    const std::string name = entry.path().filename().string();
    FUZZ_CHECK(name == "in.zip" || name == "out");
  }
  FUZZ_CHECK(!fs::is_symlink(scratch / "out"));
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(scratch / "out", ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    FUZZ_CHECK(!it->is_symlink());  // a link could point anywhere
  }
  return 0;
}
