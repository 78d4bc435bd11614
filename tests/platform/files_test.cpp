// File operations on GBK Windows-style paths: drive mapping through a sandboxed Wine
// prefix, first-file search, read-only and hidden attributes, moves, copies, shared files.
#include "platform/files.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "platform/codepage.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/gbk_assert.h"
#include "tests/support/sandbox.h"

namespace tv::files {
namespace {

namespace fs = std::filesystem;

// Gives the bytes of a UTF-8 literal as a std::string, so expected native paths compare directly
// with fs::path::string().
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// Counts only the folder's direct entries, without recursion; tests use it to show that a failed
// or finished operation left no extra temporary file beside its target.
size_t EntryCount(const fs::path& folder) {
  return static_cast<size_t>(
      std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// A sandbox with a Wine-style prefix whose drive D: is the sandbox folder "盘D".
class FilesTest : public test::Sandbox {
 protected:
  // The order matters: the old WINEPREFIX is saved before anything changes, the drive folder
  // exists before the d: link points at it, and only then is WINEPREFIX set to the new prefix, so
  // path mapping resolves D: into the sandbox.
  void SetUp() override {
    Sandbox::SetUp();
    if (const char* old = getenv("WINEPREFIX")) savedPrefix_ = old;
    fs::create_directories(dir() / "prefix/dosdevices");
    fs::create_directories(DriveD());
    fs::create_directory_symlink(DriveD(), DriveLink());
    // The third argument 1 overwrites any value the process already had.
    setenv("WINEPREFIX", (dir() / "prefix").c_str(), 1);
  }
  // Restores the caller's WINEPREFIX, or removes it when none was set, before the sandbox is torn
  // down.
  void TearDown() override {
    if (savedPrefix_)
      setenv("WINEPREFIX", savedPrefix_->c_str(), 1);
    else
      unsetenv("WINEPREFIX");
    Sandbox::TearDown();
  }
  // The GBK-named folder the tests treat as drive D:, reached by its UTF-8 native name.
  fs::path DriveD() const { return dir() / u8"盘D"; }
  // The lowercase link name "d:" under dosdevices is what makes "D:" and "d:" both resolve in the
  // rows below.
  fs::path DriveLink() const { return dir() / "prefix/dosdevices/d:"; }

 private:
  // Empty when WINEPREFIX was unset at SetUp, which tells TearDown to unset it rather than restore
  // it.
  std::optional<std::string> savedPrefix_;
};

TEST_F(FilesTest, MapsPathsToNativeOnes) {
  // "乗" is GBK 81 5C: its trail byte must not turn into a separator.
  ASSERT_EQ(std::string("乗"), "\x81\x5C");
  // Expected native paths go through the link, not through its target, so the mapping is checked
  // without resolving symlinks.
  const std::string d = DriveLink().string();
  // A row with no native value means ToNative must fail.
  struct Row {
    std::string path;
    std::optional<std::string> native;
  } rows[] = {
      {"D:\\LOL\\TCLS\\Client.exe", d + "/LOL/TCLS/Client.exe"},
      {"d:\\地图包\\乗.zip", d + U8(u8"/地图包/乗.zip")},
      {"D:", d},
      {"D:LOL", d + "/LOL"},
      {"E:\\LOL", std::nullopt},  // unmapped drives are never guessed
      {"地图包\\乗", U8(u8"地图包/乗")},
      {"/opt/游戏/a.zip", U8(u8"/opt/游戏/a.zip")},
      {"a\xFF"
       "b",
       std::nullopt},
      {std::string("a\0b", 3), std::nullopt},
      {"", std::nullopt},
  };
  // The success flag is checked on every row; the path is compared only when both sides succeeded,
  // so a wrong flag is reported once rather than twice.
  for (const Row& row : rows) {
    fs::path native;
    bool ok = ToNative(row.path, native);
    // test::Readable makes rows with invalid or NUL bytes printable in the failure message.
    EXPECT_EQ(ok, row.native.has_value()) << test::Readable(row.path);
    if (ok && row.native) {
      EXPECT_EQ(native.string(), *row.native) << test::Readable(row.path);
    }
  }
}

// Exists searches with wildcards; EntryExists takes every character as it stands.
TEST_F(FilesTest, ExistsIsAFirstFileSearch) {
  // Each name is written under 盘D, so it is reachable as D:\...; the last two names hold "[" and
  // "?" to check that Exists does not read them as pattern syntax.
  for (const char8_t* name : {u8"地图包/Map1.zip", u8"地图包/默认地图备份.zip", u8"地图包/乗",
                              u8"地图包/说明/README", u8"方括号/[1].zip", u8"问号/a?.zip"})
    WriteFile(fs::path(u8"盘D") / name, "x");
  // An empty folder, where "*" must find nothing because "." and ".." do not count.
  fs::create_directories(DriveD() / u8"地图包/空");
  // exists is what the wildcard search Exists must give and entry is what the literal EntryExists
  // must give. A trailing separator, or the drive root itself, fails both.
  struct Row {
    const char* path;
    bool exists;
    bool entry;
  } rows[] = {
      {"D:\\地图包", true, true},
      {"D:\\地图包\\", false, false},
      {"D:\\地图包/", false, false},
      {"D:\\", false, false},
      {"D:\\地图包\\Map1.zip", true, true},
      {"D:\\地图包\\Map1.zip\\", false, false},
      {"D:\\地图包\\Map2.zip", false, false},
      {"D:\\地图包\\乗", true, true},
      {"D:\\地图包\\Map?.zip", true, false},
      {"D:\\地图包\\Map??.zip", false, false},
      {"D:\\地图包\\默认地图??.zip", true, false},  // "?" is one character, not one byte
      {"D:\\地图包\\默认地图?.zip", false, false},
      {"D:\\地图包\\*.zip", true, false},
      {"D:\\地图包\\*.rar", false, false},
      {"D:\\地图包\\说明\\*.*", true, false},  // also names without a dot
      {"D:\\地图包\\说明\\*.txt", false, false},
      {"D:\\地图包\\空\\*", false, false},  // "." and ".." are not entries
      {"D:\\方括号\\[1]*", true, false},    // brackets are plain characters
      {"D:\\缺少\\*", false, false},
      {"E:\\地图包", false, false},
      {"D:\\问号\\a?.zip", true, true},
      {"D:\\问号\\ab.zip", false, false},
  };
  // Each row checks both functions, so every wildcard row also shows that EntryExists takes "?"
  // and "*" literally.
  for (const Row& row : rows) {
    EXPECT_EQ(Exists(row.path), row.exists) << test::Readable(row.path);
    EXPECT_EQ(EntryExists(row.path), row.entry) << test::Readable(row.path);
  }
}

// Two spellings of one entry are the same entry; another name of the same file (a hard
// link) or a copy is not.
TEST_F(FilesTest, SameEntryComparesFilesNotSpellings) {
  // Same content in two folders gives a copy, which must not compare as the same entry.
  WriteFile(u8"盘D/out/f.bin", "x");
  WriteFile(u8"盘D/other/f.bin", "x");
  // g.bin shares f.bin's data but is a separate name, which the row with g.bin expects to differ.
  fs::create_hard_link(DriveD() / "out/f.bin", DriveD() / "out/g.bin");
  struct Row {
    const char* a;
    const char* b;
    bool same;
  } rows[] = {
      {"D:\\out\\f.bin", "D:\\out\\f.bin", true},
      {"D:\\out\\f.bin", "D:\\out\\.\\f.bin", true},
      {"D:\\out\\f.bin", "D:\\other\\..\\out\\f.bin", true},
      {"D:\\out\\f.bin", "D:\\other\\f.bin", false},
      {"D:\\out\\f.bin", "D:\\out\\g.bin", false},
      {"D:\\out\\f.bin", "D:\\out\\missing", false},
  };
  // Rows with "." and ".." show that spellings are resolved before comparing; a missing file never
  // matches.
  for (const Row& row : rows) EXPECT_EQ(SameEntry(row.a, row.b), row.same) << row.a << " " << row.b;
  // The drive's folder by its native name is the same entry too.
  EXPECT_TRUE(SameEntry("D:\\out\\f.bin", GbkPath("盘D\\out\\f.bin")));
}

// One holder at a time, also between two holders in one process; the lock file goes
// with the last release, and one left behind by a killed holder is taken over.
TEST_F(FilesTest, FileLockHasOneHolder) {
  // The lock is named by a GBK drive path; native is where the lock file appears, used to see it
  // removed.
  const std::string path = "D:\\任务.zip!BT.Lock";
  const fs::path native = DriveD() / u8"任务.zip!BT.Lock";
  // Both lockers live in one process, so the lock must exclude holders within a process, not only
  // across processes.
  FileLock first, second;
  EXPECT_EQ(first.TryLock(path), FileLock::Result::Held);
  // A second TryLock by the current holder still reports Held instead of Busy.
  EXPECT_EQ(first.TryLock(path), FileLock::Result::Held);  // already ours
  EXPECT_EQ(second.TryLock(path), FileLock::Result::Busy);
  EXPECT_FALSE(second.held());
  // Moving transfers the hold; first is then free to lock again further on.
  FileLock moved = std::move(first);
  EXPECT_TRUE(moved.held());
  EXPECT_EQ(second.TryLock(path), FileLock::Result::Busy);
  // The last holder's Unlock deletes the lock file, which is why the file is gone before second
  // takes it.
  moved.Unlock();
  EXPECT_FALSE(fs::exists(native));
  EXPECT_EQ(second.TryLock(path), FileLock::Result::Held);
  second.Unlock();

  // An empty lock file with no live holder, as a killed holder would leave it, must not block a
  // new holder.
  WriteFile(u8"盘D/任务.zip!BT.Lock", "");  // left by a holder that was killed
  EXPECT_EQ(first.TryLock(path), FileLock::Result::Held);
  // A lock whose folder is missing gives Unavailable, which is kept apart from Busy.
  EXPECT_EQ(FileLock().TryLock("D:\\缺少\\x.Lock"), FileLock::Result::Unavailable);
}

// Four files are made read-only; only "open" stays read-only to the end, the others test
// operations that replace or remove it.
TEST_F(FilesTest, ReadOnlyGuardsContentButNotReplacement) {
  for (const char* name : {"copy", "replace", "delete", "open"}) {
    WriteFile(name, "old");
    // GbkPath gives the sandbox file's path in the form the files API takes.
    ASSERT_TRUE(SetAttributes(GbkPath(name), kReadOnly));
    EXPECT_EQ(GetAttributes(GbkPath(name)), kReadOnly);
  }
  WriteFile("new1", "new");
  WriteFile("new2", "new");

  File file;
  // Read-write opening is refused on a read-only file, and CreateAlways is refused even for
  // reading because it would truncate.
  EXPECT_FALSE(file.Open(GbkPath("open"), File::Mode::ReadWrite, File::Create::OpenExisting));
  EXPECT_FALSE(file.Open(GbkPath("open"), File::Mode::Read, File::Create::CreateAlways));
  // Atomic writes are refused too, and the earlier refusals left the content untouched.
  EXPECT_FALSE(WriteFileAtomically(GbkPath("open"), "new"));
  EXPECT_EQ(ReadFile("open"), "old");
  EXPECT_TRUE(file.Open(GbkPath("open"), File::Mode::Read, File::Create::OpenExisting));

  // Copying over a read-only target succeeds with failIfExists false.
  EXPECT_TRUE(CopyFile(GbkPath("new1"), GbkPath("copy"), false));
  EXPECT_EQ(ReadFile("copy"), "new");
  EXPECT_EQ(GetAttributes(GbkPath("copy")), kNormal);  // the source's attributes come along
  // Replacing and deleting read-only files both succeed: the attribute guards content, not the
  // entry.
  EXPECT_TRUE(ReplaceFile(GbkPath("new2"), GbkPath("replace")));
  EXPECT_EQ(ReadFile("replace"), "new");
  EXPECT_TRUE(DeleteFile(GbkPath("delete")));
  EXPECT_FALSE(fs::exists(dir() / "delete"));

  // Clearing the attribute makes WriteFileAtomically work on the same file.
  EXPECT_TRUE(SetAttributes(GbkPath("open"), kNormal));
  EXPECT_EQ(GetAttributes(GbkPath("open")), kNormal);
  EXPECT_TRUE(WriteFileAtomically(GbkPath("open"), "new"));
  EXPECT_EQ(ReadFile("open"), "new");
}

// Missing paths give -1 from GetAttributes and false from SetAttributes; the drive root reads as a
// directory.
TEST_F(FilesTest, AttributesOfFoldersHiddenFilesAndMissingPaths) {
  WriteFile(u8"盘D/皮肤.dll", "x");
  EXPECT_EQ(GetAttributes("D:\\"), kDirectory);
  EXPECT_EQ(GetAttributes("D:\\缺少"), -1);
  EXPECT_FALSE(SetAttributes("D:\\缺少", kNormal));
  // The hidden checks below need user extended attributes; the probe sets one on the drive folder
  // and skips the rest when the file system refuses it.
  if (setxattr(DriveD().c_str(), "user.probe", "1", 1, 0) != 0)
    GTEST_SKIP() << "this file system keeps no user attributes; hidden is best effort";
  ASSERT_TRUE(SetAttributes("D:\\皮肤.dll", kHidden));
  EXPECT_EQ(GetAttributes("D:\\皮肤.dll"), kHidden);
  // Flags combine by OR and come back whole; setting kNormal later clears both.
  ASSERT_TRUE(SetAttributes("D:\\皮肤.dll", kHidden | kReadOnly));
  EXPECT_EQ(GetAttributes("D:\\皮肤.dll"), kHidden | kReadOnly);
  ASSERT_TRUE(SetAttributes("D:\\皮肤.dll", kNormal));
  EXPECT_EQ(GetAttributes("D:\\皮肤.dll"), kNormal);
}

// A partial download named with "!BT" must not overwrite an existing file of the final name.
TEST_F(FilesTest, MoveFileNeverReplaces) {
  WriteFile(u8"地图包/Map8.zip!BT", "partial");
  WriteFile(u8"地图包/Map8.zip", "stale");
  // The move fails while the target exists and both files keep their content.
  EXPECT_FALSE(MoveFile(GbkPath("地图包\\Map8.zip!BT"), GbkPath("地图包\\Map8.zip")));
  EXPECT_EQ(ReadFile(u8"地图包/Map8.zip!BT"), "partial");
  EXPECT_EQ(ReadFile(u8"地图包/Map8.zip"), "stale");

  // With the target gone the same move succeeds and the source name disappears.
  ASSERT_TRUE(DeleteFile(GbkPath("地图包\\Map8.zip")));
  EXPECT_TRUE(MoveFile(GbkPath("地图包\\Map8.zip!BT"), GbkPath("地图包\\Map8.zip")));
  EXPECT_EQ(ReadFile(u8"地图包/Map8.zip"), "partial");
  EXPECT_FALSE(fs::exists(dir() / u8"地图包/Map8.zip!BT"));

  // A folder moves with its content, as the read under 备份 shows.
  EXPECT_TRUE(MoveFile(GbkPath("地图包"), GbkPath("备份")));  // folders move too
  EXPECT_EQ(ReadFile(u8"备份/Map8.zip"), "partial");
  EXPECT_FALSE(MoveFile(GbkPath("缺少"), GbkPath("别处")));
}

// A second sandbox on another file system, when the machine has one.
std::optional<fs::path> OtherFileSystemFolder(const fs::path& here) {
  // Picks /dev/shm only when it lies on a different device from the sandbox; a failed stat, the
  // same st_dev or a failed mkdtemp gives nullopt.
  struct stat a, b;
  if (stat(here.c_str(), &a) != 0 || stat("/dev/shm", &b) != 0 || a.st_dev == b.st_dev)
    return std::nullopt;
  // mkdtemp replaces the trailing XXXXXX in the buffer in place, so the string holds the created
  // folder's name afterwards.
  std::string pattern = "/dev/shm/terravane-test-XXXXXX";
  if (!mkdtemp(pattern.data())) return std::nullopt;
  return fs::path(pattern);
}

// A plain rename cannot cross file systems, so these checks show moves and replacements still work
// there and leave nothing behind.
TEST_F(FilesTest, MovesAndReplacesAcrossFileSystems) {
  std::optional<fs::path> other = OtherFileSystemFolder(dir());
  if (!other) GTEST_SKIP() << "no second file system to move across";
  const fs::path farNative = *other / U8(u8"界面包");
  // far is the GBK spelling of the other folder, the form MoveFile and ReplaceFile take.
  const std::string far = codepage::Utf8ToGbkText(farNative.string());
  fs::create_directory(farNative);
  WriteFile("a.zip", "A");
  WriteFile("b.zip", "B");
  WriteFile("wzCAFG.ZIP", "pack");
  std::ofstream(farNative / "wzCAFG.ZIP") << "game";
  // The target is read-only for its owner, yet ReplaceFile must still put the new content in its
  // place.
  fs::permissions(farNative / "wzCAFG.ZIP", fs::perms::owner_read);

  // The move succeeds and the source is gone afterwards.
  EXPECT_TRUE(MoveFile(GbkPath("a.zip"), far + "/a.zip"));
  EXPECT_FALSE(fs::exists(dir() / "a.zip"));
  // An existing target is refused here too, and b.zip stays where it was.
  EXPECT_FALSE(MoveFile(GbkPath("b.zip"), far + "/a.zip"));
  EXPECT_TRUE(fs::exists(dir() / "b.zip"));
  EXPECT_TRUE(ReplaceFile(GbkPath("wzCAFG.ZIP"), far + "/wzCAFG.ZIP"));
  EXPECT_FALSE(fs::exists(dir() / "wzCAFG.ZIP"));
  std::string content;
  EXPECT_TRUE(ReadWholeFile(far + "/wzCAFG.ZIP", content));
  EXPECT_EQ(content, "pack");
  EXPECT_TRUE(ReadWholeFile(far + "/a.zip", content));
  EXPECT_EQ(content, "A");
  // Two entries: a.zip and wzCAFG.ZIP.
  EXPECT_EQ(EntryCount(farNative), 2u);  // no temporary files left behind
  // The folder lies outside dir(), so it is removed here.
  fs::remove_all(*other);
}

TEST_F(FilesTest, CopyFileHonoursFailIfExists) {
  WriteFile(u8"盘D/源.zip", "source");
  WriteFile(u8"盘D/目标.zip", "target");
  // failIfExists true keeps an existing target unchanged; false overwrites it, and a new name is
  // copied either way.
  EXPECT_FALSE(CopyFile("D:\\源.zip", "D:\\目标.zip", true));
  EXPECT_EQ(ReadFile(u8"盘D/目标.zip"), "target");
  EXPECT_TRUE(CopyFile("D:\\源.zip", "D:\\目标.zip", false));
  EXPECT_EQ(ReadFile(u8"盘D/目标.zip"), "source");
  EXPECT_TRUE(CopyFile("D:\\源.zip", "D:\\新.zip", true));
  EXPECT_EQ(ReadFile(u8"盘D/新.zip"), "source");
  EXPECT_FALSE(CopyFile("D:\\缺少.zip", "D:\\别处.zip", false));
  // A missing source, a missing target folder or a folder as target all fail.
  EXPECT_FALSE(CopyFile("D:\\源.zip", "D:\\缺少\\新.zip", false));
  EXPECT_FALSE(CopyFile("D:\\源.zip", "D:\\", false));
  // Three entries: 源, 目标 and 新.
  EXPECT_EQ(EntryCount(DriveD()), 3u);  // no temporary files left behind
}

TEST_F(FilesTest, WriteFileAtomicallyReplacesWholeFiles) {
  EXPECT_TRUE(WriteFileAtomically("D:\\任务.ini", "first"));
  EXPECT_EQ(ReadFile(u8"盘D/任务.ini"), "first");
  // The permissions of the file being replaced are set to 0640 to see that the second write keeps
  // them.
  fs::permissions(DriveD() / u8"任务.ini",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_TRUE(WriteFileAtomically("D:\\任务.ini", "second"));
  EXPECT_EQ(ReadFile(u8"盘D/任务.ini"), "second");
  EXPECT_EQ(fs::status(DriveD() / u8"任务.ini").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // A missing folder or the drive root as target fails.
  EXPECT_FALSE(WriteFileAtomically("D:\\缺少\\任务.ini", "x"));
  EXPECT_FALSE(WriteFileAtomically("D:\\", "x"));
  // Only 任务.ini is left in the drive folder.
  EXPECT_EQ(EntryCount(DriveD()), 1u);  // no temporary files left behind
  std::string content;
  EXPECT_TRUE(ReadWholeFile("D:\\任务.ini", content));
  EXPECT_EQ(content, "second");
  EXPECT_FALSE(ReadWholeFile("D:\\缺少.ini", content));
}

TEST_F(FilesTest, FoldersAreCreatedAndRemoved) {
  // CreateDir fails on an existing folder and on a missing parent; CreateDirs makes every level,
  // accepts a trailing separator and succeeds again when the folder exists.
  EXPECT_TRUE(CreateDir("D:\\地图包"));
  EXPECT_FALSE(CreateDir("D:\\地图包"));
  EXPECT_FALSE(CreateDir("D:\\甲\\乙"));
  EXPECT_TRUE(CreateDirs("D:\\甲\\乙\\丙\\"));
  EXPECT_TRUE(CreateDirs("D:\\甲\\乙\\丙"));
  EXPECT_TRUE(IsDirectory("D:\\甲\\乙\\丙"));
  WriteFile(u8"盘D/甲/乙/丙/只读.txt", "x");
  ASSERT_TRUE(SetAttributes("D:\\甲\\乙\\丙\\只读.txt", kReadOnly));
  // A file in the middle of the path makes CreateDirs fail.
  EXPECT_FALSE(CreateDirs("D:\\甲\\乙\\丙\\只读.txt\\下"));
  EXPECT_FALSE(IsDirectory("D:\\甲\\乙\\丙\\只读.txt"));
  // RemoveDir takes only empty folders and DeleteFile never takes a folder; RemoveTree takes a
  // whole tree, including a read-only file, but fails on a plain file or a missing path.
  EXPECT_FALSE(RemoveDir("D:\\甲"));   // not empty
  EXPECT_FALSE(DeleteFile("D:\\甲"));  // never a folder
  EXPECT_FALSE(RemoveTree("D:\\甲\\乙\\丙\\只读.txt"));
  EXPECT_TRUE(RemoveTree("D:\\甲"));
  EXPECT_FALSE(fs::exists(DriveD() / u8"甲"));
  EXPECT_TRUE(RemoveDir("D:\\地图包"));
  EXPECT_FALSE(RemoveTree("D:\\甲"));
}

// 5 regions of 300000 bytes give a file of 1500000 bytes; each worker fills only its own region
// through its own File.
TEST_F(FilesTest, SharedWritersFillTheirOwnRegions) {
  constexpr int kWorkers = 5;
  constexpr size_t kRegion = 300000;
  File creator;
  ASSERT_TRUE(creator.Open("D:\\Map8.zip!BT", File::Mode::ReadWrite, File::Create::OpenAlways));
  // The length is set before any worker starts, so every region lies inside the file when it is
  // written.
  ASSERT_TRUE(creator.SetLength(kWorkers * kRegion));
  creator.Close();
  EXPECT_EQ(FileSize("D:\\Map8.zip!BT"), static_cast<int64_t>(kWorkers * kRegion));

  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    // ASSERT inside the lambda only ends that thread; the failure is still recorded for the test.
    workers.emplace_back([w] {
      File file;
      ASSERT_TRUE(file.Open("D:\\Map8.zip!BT", File::Mode::ReadWrite, File::Create::OpenExisting));
      // kRegion / 3 is exactly 100000, so the three blocks fill the region; worker 2 writes at
      // 600000, 700000 and 800000.
      std::string block(kRegion / 3, static_cast<char>('a' + w));
      for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(file.WriteAt(w * kRegion + i * block.size(), block.data(), block.size()));
      ASSERT_TRUE(file.SyncData());
    });
  }
  for (auto& t : workers) t.join();

  std::string content = ReadFile(u8"盘D/Map8.zip!BT");
  ASSERT_EQ(content.size(), kWorkers * kRegion);
  // Each region must hold only its worker's letter, so no write landed in another region.
  for (int w = 0; w < kWorkers; ++w)
    EXPECT_EQ(content.substr(w * kRegion, kRegion),
              std::string(kRegion, static_cast<char>('a' + w)))
        << "region " << w;
}

// Opening a missing file with OpenExisting, or the drive root as a file, fails.
TEST_F(FilesTest, FileOpenSeekReadAndWrite) {
  File file;
  EXPECT_FALSE(file.Open("D:\\缺少.bin", File::Mode::ReadWrite, File::Create::OpenExisting));
  EXPECT_FALSE(file.Open("D:\\", File::Mode::Read, File::Create::OpenExisting));
  ASSERT_TRUE(file.Open("D:\\数据.bin", File::Mode::ReadWrite, File::Create::CreateAlways));
  // Writing "WORLD" at offset 6 over "hello world" gives "hello WORLD", still 11 bytes long.
  ASSERT_TRUE(file.Write("hello world", 11));
  ASSERT_TRUE(file.Seek(6));
  ASSERT_TRUE(file.Write("WORLD", 5));
  // Negative offsets and lengths are refused.
  EXPECT_FALSE(file.Seek(-1));
  EXPECT_FALSE(file.SetLength(-1));
  ASSERT_TRUE(file.Seek(0));
  char buffer[32];
  size_t read = 0;
  // The first read returns the 11 bytes; the read at the end still succeeds with 0 bytes.
  ASSERT_TRUE(file.Read(buffer, sizeof buffer, read));
  EXPECT_EQ(std::string(buffer, read), "hello WORLD");
  ASSERT_TRUE(file.Read(buffer, sizeof buffer, read));
  EXPECT_EQ(read, 0u);

  // After the move the source File is closed and can be opened again; CreateAlways truncates the
  // existing file to 0 bytes.
  File moved = std::move(file);
  EXPECT_FALSE(file.IsOpen());
  ASSERT_TRUE(moved.IsOpen());
  moved.Close();
  ASSERT_TRUE(file.Open("D:\\数据.bin", File::Mode::ReadWrite, File::Create::CreateAlways));
  EXPECT_EQ(FileSize("D:\\数据.bin"), 0);
}

// A file-size limit makes the kernel accept only part of a write.
TEST_F(FilesTest, ShortWritesAreFailures) {
  File file;
  ASSERT_TRUE(file.Open(GbkPath("limited.bin"), File::Mode::ReadWrite, File::Create::CreateAlways));
  // 6000 bytes exceed the 4096-byte limit, so each write is only partly accepted: Write from
  // offset 0 gets 4096 bytes, WriteAt from 2048 gets 2048.
  std::string block(6000, 'x');
  bool wrote = false, wroteAt = false;
  {
    // The limit applies only inside this block and is lifted before the checks.
    test::FileSizeLimit limit(4096);
    wrote = file.Write(block.data(), block.size());
    wroteAt = file.WriteAt(2048, block.data(), block.size());
  }
  EXPECT_FALSE(wrote);
  EXPECT_FALSE(wroteAt);
  // The file ends exactly at the limit.
  EXPECT_EQ(FileSize(GbkPath("limited.bin")), 4096);
}

TEST_F(FilesTest, ExecutableFolderAndItsTestOverride) {
  // Without an override the folder is the parent of /proc/self/exe, converted to GBK.
  std::string real = ExecutableFolder();
  EXPECT_EQ(real,
            codepage::Utf8ToGbkText(fs::read_symlink("/proc/self/exe").parent_path().string()));
  // A trailing backslash is dropped from the override.
  SetExecutableFolderForTests("D:\\游戏\\");
  EXPECT_GBK_EQ(ExecutableFolder(), "D:\\游戏");
  SetExecutableFolderForTests("/tmp/乗");  // ends in a trail byte 5C, not a separator
  EXPECT_GBK_EQ(ExecutableFolder(), "/tmp/乗");
  // An empty override brings back the real folder.
  SetExecutableFolderForTests("");
  EXPECT_EQ(ExecutableFolder(), real);
}

}  // namespace
}  // namespace tv::files
