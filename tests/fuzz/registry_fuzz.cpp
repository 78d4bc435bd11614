// The registry file reader on any hive text.
#include <fstream>

#include "platform/registry.h"
#include "tests/fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tv;
  const std::filesystem::path hive = fuzz::ScratchFolder() / "user.reg";
  // The input becomes the whole hive file, written into the scratch folder that ScratchFolder
  // empties on each call.
  std::ofstream(hive, std::ios::binary).write(reinterpret_cast<const char*>(data), size);
  for (const char* value : {"QQlogin", "", "Expand"}) {
    std::string text = registry::ReadTextFromHive(hive, "Software\\Tencent\\LOL", value);
    // For any bytes, the text read back must hold no NUL.
    FUZZ_CHECK(text.find('\0') == std::string::npos);
  }
  return 0;
}
