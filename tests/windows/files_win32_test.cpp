// The file services the Linux suite checks through a Wine prefix, on the Windows build
// itself: entries named exactly, one entry under several spellings, and the lock file.
#include <filesystem>

#include "platform/files.h"
#include "tests/support/gbk_assert.h"
#include "tests/support/sandbox.h"

namespace tv::files {
namespace {

namespace fs = std::filesystem;

using FilesWin32Test = test::Sandbox;

TEST_F(FilesWin32Test, EntryExistsTakesEveryCharacterAsItStands) {
  WriteFile(u8"地图包/Map1.zip", "x");
  WriteFile(u8"地图包/乗", "x");  // GBK 81 5C: the trail byte is no separator
  struct Row {
    const char* relative;
    bool entry;
  } rows[] = {
      {"地图包", true},           {"地图包\\", false},        {"地图包/", false},
      {"地图包\\Map1.zip", true}, {"地图包\\MAP1.ZIP", true}, {"地图包\\Map?.zip", false},
      {"地图包\\*.zip", false},   {"地图包\\乗", true},       {"缺少\\Map1.zip", false},
  };
  for (const Row& row : rows) {
    const std::string path = GbkPath(row.relative);
    EXPECT_EQ(EntryExists(path), row.entry) << test::Readable(path);
  }
  EXPECT_FALSE(EntryExists(""));
}

TEST_F(FilesWin32Test, SameEntryComparesFilesNotSpellings) {
  WriteFile("out/f.bin", "x");
  WriteFile("other/f.bin", "x");
  fs::create_hard_link(dir() / "out/f.bin", dir() / "out/g.bin");
  struct Row {
    const char* a;
    const char* b;
    bool same;
  } rows[] = {
      {"out\\f.bin", "out\\f.bin", true},
      {"out\\f.bin", "out/./f.bin", true},
      {"out\\f.bin", "other\\..\\out\\f.bin", true},
      {"out\\f.bin", "OUT\\F.BIN", true},  // names compare as the file system does
      {"out\\f.bin", "other\\f.bin", false},
      {"out\\f.bin", "out\\g.bin", false},  // a second name of the same file
      {"out\\f.bin", "out\\missing", false},
      {"out\\f.bin", "out\\f.bin\\", false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(SameEntry(GbkPath(row.a), GbkPath(row.b)), row.same) << row.a << " " << row.b;
  }
}

TEST_F(FilesWin32Test, FileLockHasOneHolder) {
  const std::string path = GbkPath("任务.zip!BT.Lock");
  const fs::path native = dir() / u8"任务.zip!BT.Lock";
  FileLock first, second;
  EXPECT_EQ(first.TryLock(path), FileLock::Result::Held);
  EXPECT_EQ(first.TryLock(path), FileLock::Result::Held);  // already ours
  EXPECT_EQ(second.TryLock(path), FileLock::Result::Busy);
  EXPECT_FALSE(second.held());
  FileLock moved = std::move(first);
  EXPECT_TRUE(moved.held());
  EXPECT_FALSE(first.held());
  EXPECT_EQ(second.TryLock(path), FileLock::Result::Busy);
  moved.Unlock();
  EXPECT_FALSE(fs::exists(native));
  EXPECT_EQ(second.TryLock(path), FileLock::Result::Held);
  second.Unlock();

  WriteFile(u8"任务.zip!BT.Lock", "");  // a file nobody holds open
  EXPECT_EQ(first.TryLock(path), FileLock::Result::Held);
  first.Unlock();
  EXPECT_FALSE(fs::exists(native));
  EXPECT_EQ(FileLock().TryLock(GbkPath("缺少\\x.Lock")), FileLock::Result::Unavailable);
}

// Windows flushes only through a handle that may write; a file opened for reading (as an
// archive is before it is renamed into place) is flushed all the same, as on Linux.
TEST_F(FilesWin32Test, AFileOpenedForReadingIsFlushedToo) {
  WriteFile(u8"备份.zip", "written");
  File file;
  ASSERT_TRUE(file.Open(GbkPath("备份.zip"), File::Mode::Read, File::Create::OpenExisting));
  EXPECT_TRUE(file.SyncData());
  file.Close();
  EXPECT_FALSE(file.SyncData()) << "a closed file";
}

}  // namespace
}  // namespace tv::files
