// The task-file reader on any file content.
#include <fstream>

#include "engine/task_file.h"
#include "engine/task_table.h"
#include "tests/fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tv;
  const std::filesystem::path file = fuzz::ScratchFolder() / "pack.zip!BT.Config";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), size);
  // The seeds name this partial file, so that a reader that accepts them goes all the way.
  static const bool partial = [] {
    std::ofstream("/tmp/terravane-fuzz-partial.zip!BT", std::ios::binary)
        .write(std::string(3000, '\0').data(), 3000);
    return true;
  }();
  (void)partial;
  Engine().taskCount = 2;  // slot 2 is a task the reader may fill
  ReadTaskFile(file.string(), 2);
  return 0;
}
