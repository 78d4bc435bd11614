// Writing and reading the task file, and how damaged or edited files are refused.
#include "engine/task_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/config_cipher.h"
#include "engine/task_paths.h"
#include "engine/task_table.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/gbk_assert.h"

namespace tv {
namespace {

// Slot 0 holds the task that writes the file (task ID 1) and slot 1 the task that reads it back
// (task ID 2), so each test compares a written slot with a freshly loaded one.
class TaskFile : public test::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    partial_ = PartialPath(GbkPath("地图包.zip"));
    // Built from partial_, so it must come after it; the task file's name follows from the partial
    // file's name.
    config_ = TaskFilePath(partial_);
  }

  // The name of the download's file with `suffix`, as a path: a narrow string would be
  // read back in another encoding on Windows.
  static std::filesystem::path Name(std::string_view suffix) {
    // The u8 literal keeps the name in UTF-8 whatever the narrow encoding is, and += appends the
    // suffix to the file name itself, not as a new path element.
    return std::filesystem::path(u8"地图包.zip") += std::string(suffix);
  }

  // Task 1: a paused download of 3,000,000 bytes in three segments.
  TaskSlot& PausedTask(int threads = 3, std::int64_t fileSize = 3000000) {
    // Counts both slots the tests use: the writer's at index 0 and the reader's at index 1.
    Engine().taskCount = 2;
    TaskSlot& slot = Engine().slots[0];
    slot.request = DownloadRequest{"http://127.0.0.1:1/地图包.zip",
                                   "/",
                                   partial_,
                                   20480,
                                   static_cast<std::uint8_t>(threads),
                                   "X-Extra: 1\r\n"};
    slot.task.segments.assign(threads, SegmentRecord());
    // The last segment takes the remainder. With the defaults, per is 1,000,000 and the segments
    // are 0..999999, 1000000..1999999 and 2000000..2999999; with 5368709123 bytes and 2 threads,
    // per is 2684354561 and segment 1 ends at 5368709122.
    const std::int64_t per = fileSize / threads;
    for (int i = 0; i < threads; ++i) {
      slot.task.segments[i].start = per * i;
      slot.task.segments[i].end = i + 1 < threads ? per * (i + 1) - 1 : fileSize - 1;
      // The values 40960, 0 and 1000 sum to the 41960 set as downloaded below, so the counter and
      // the segments agree.
      slot.task.segments[i].done = i == 0 ? 40960 : (i == 1 ? 0 : 1000);
    }
    slot.task.fileSize = fileSize;
    slot.task.downloaded = 41960;
    slot.task.elapsed = 17;
    slot.task.startTime = 1700000000;
    slot.task.state = StateValue(TaskState::PauseRequested);
    slot.etag = "\"5f3c-1a2b\"";
    slot.lastModified = "Wed, 21 Oct 2015 07:28:00 GMT";
    // Cleared so that WriteTaskFile writes; the retired case below shows it refuses otherwise.
    slot.taskFileRetired = false;
    std::ofstream(dir() / Name(kPartialSuffix), std::ios::binary).close();
    // The partial file exists with the task's full size before any task file is written.
    std::filesystem::resize_file(dir() / Name(kPartialSuffix), fileSize);  // sparse
    return slot;
  }
  TaskSlot& Loaded() { return Engine().slots[1]; }

  std::string partial_, config_;
};

TEST_F(TaskFile, RoundTripKeepsEveryValueAndTheResourceVersion) {
  PausedTask();
  ASSERT_TRUE(WriteTaskFile(config_, 1));
  ASSERT_TRUE(ReadTaskFile(config_, 2));
  TaskSlot& slot = Loaded();
  EXPECT_GBK_EQ(slot.request.url, "http://127.0.0.1:1/地图包.zip");
  EXPECT_GBK_EQ(slot.request.referer, "/");
  EXPECT_GBK_EQ(slot.request.localPath, partial_);
  EXPECT_EQ(slot.request.blockSize, 20480);
  EXPECT_EQ(slot.request.threadCount, 3);
  EXPECT_EQ(slot.task.fileSize.load(), 3000000);
  EXPECT_EQ(slot.task.elapsed.load(), 17);
  EXPECT_EQ(slot.task.startTime.load(), 1700000000);
  EXPECT_EQ(slot.task.downloaded.load(), 41960);
  ASSERT_EQ(slot.task.segments.size(), 3u);
  EXPECT_EQ(slot.task.segments[0].done.load(), 40960);
  EXPECT_EQ(slot.task.segments[2].done.load(), 1000);
  EXPECT_EQ(slot.etag, "\"5f3c-1a2b\"");
  EXPECT_EQ(slot.lastModified, "Wed, 21 Oct 2015 07:28:00 GMT");

  // The sections are written in the order notice, Task, Info, and the start time's key is spelled
  // StatrTime as the check shows.
  const std::string text = ReadFile(Name(kTaskFileSuffix));
  const auto notice = text.find("[说明]"), task = text.find("[Task]"), info = text.find("[Info]");
  EXPECT_LT(notice, task);
  EXPECT_LT(task, info);
  EXPECT_NE(text.find("StatrTime=1700000000"), std::string::npos);
  EXPECT_NE(text.find("Thread3=1000"), std::string::npos);
}

TEST_F(TaskFile, SizesPastFourGiBRoundTripWhole) {
  // The size needs more than 32 bits, and the done count of 2684354560 is above the signed 32-bit
  // maximum of 2147483647.
  constexpr std::int64_t kSize = 5368709123;  // 5 GiB + 3: no 32-bit value can hold it
  TaskSlot& slot = PausedTask(2, kSize);
  // Segment 1 spans 2684354561..5368709122, so 2684354560 done bytes fit inside it; downloaded is
  // segment 0's 40960 plus this.
  slot.task.segments[1].done = 2684354560;
  slot.task.downloaded = 40960 + 2684354560;
  ASSERT_TRUE(WriteTaskFile(config_, 1));
  ASSERT_TRUE(ReadTaskFile(config_, 2));
  EXPECT_EQ(Loaded().task.fileSize.load(), kSize);
  EXPECT_EQ(Loaded().task.segments[1].done.load(), 2684354560);
  EXPECT_EQ(Loaded().task.downloaded.load(), 40960 + 2684354560);
  EXPECT_NE(ReadFile(Name(kTaskFileSuffix)).find("FileSize=5368709123"), std::string::npos);
}

TEST_F(TaskFile, ARetiredTaskFileIsNeverWrittenAgain) {
  TaskSlot& slot = PausedTask();
  slot.taskFileRetired = true;
  // A refused write creates no file, so nothing on disk can later resume the task.
  EXPECT_FALSE(WriteTaskFile(config_, 1));
  EXPECT_FALSE(std::filesystem::exists(dir() / Name(kTaskFileSuffix)));
}

// One edit of a written file and whether the task may then be resumed.
struct Edit {
  const char* what;
  std::function<void(const std::string& file)> apply;
  // Whether ReadTaskFile accepts the edited file.
  bool resumable;
};

// Lets gtest name each parameter by its description instead of printing raw bytes.
void PrintTo(const Edit& edit, std::ostream* out) { *out << edit.what; }

class TaskFileEdits : public TaskFile, public ::testing::WithParamInterface<Edit> {};

TEST_P(TaskFileEdits, DecideWhetherTheTaskCanBeResumed) {
  PausedTask();
  // Every edit is applied to a freshly written file, so the cases do not affect one another.
  ASSERT_TRUE(WriteTaskFile(config_, 1));
  GetParam().apply(config_);
  EXPECT_EQ(ReadTaskFile(config_, 2), GetParam().resumable) << GetParam().what;
}

void Set(const std::string& file, const char* section, const char* key, const std::string& value) {
  profile::WriteString(file, section, key, value);
}

// Goes through files::ToNative because the GBK narrow path would be misread on Windows. Reading in
// binary keeps any '\r' at a line's end, so the kept lines keep their original endings.
void DropLine(const std::string& file, const std::string& prefix) {
  std::filesystem::path native;
  files::ToNative(file, native);
  std::ifstream in(native, std::ios::binary);
  std::string text, line, kept;
  while (std::getline(in, line)) {
    // Removes every line that begins with prefix, in any section.
    if (line.rfind(prefix, 0) != 0) kept += line + "\n";
  }
  in.close();
  std::ofstream(native, std::ios::binary) << kept;
}

// Deleting the notice line still resumes, but changing its text does not. Thread2 is the segment
// 1000000..1999999, so 1000001 done bytes exceed its length of 1,000,000.
INSTANTIATE_TEST_SUITE_P(
    Edits, TaskFileEdits,
    ::testing::Values(
        Edit{"untouched", [](const std::string&) {}, true},
        Edit{"notice line deleted", [](const std::string& f) { DropLine(f, "下载说明="); }, true},
        Edit{"notice changed",
             [](const std::string& f) { Set(f, "说明", "下载说明", NoticeText().substr(1)); },
             false},
        Edit{"size missing", [](const std::string& f) { DropLine(f, "FileSize="); }, false},
        Edit{"address too short", [](const std::string& f) { Set(f, "Task", "Url", "http://a/"); },
             false},
        Edit{"fewer workers than the size gives",
             [](const std::string& f) { Set(f, "Task", "InitThreadCount", "2"); },
             true},  // 3,000,000 bytes may run with any count from 1 to 5
        Edit{"no workers", [](const std::string& f) { Set(f, "Task", "InitThreadCount", "0"); },
             false},
        Edit{"progress beyond its segment",
             [](const std::string& f) { Set(f, "Info", "Thread2", "1000001"); }, false},
        Edit{"negative progress", [](const std::string& f) { Set(f, "Info", "Thread1", "-5"); },
             false},
        Edit{"size of another file",
             [](const std::string& f) { Set(f, "Info", "FileSize", "3000001"); }, false}));

TEST_F(TaskFile, LoadsProgressValuesAsTheCountSays) {
  PausedTask();
  ASSERT_TRUE(WriteTaskFile(config_, 1));
  // The stored value 123.9 loads as 123, and the missing Thread3 line loads as 0, as checked
  // below.
  Set(config_, "Info", "Thread1", "123.9");
  DropLine(config_, "Thread3=");
  ASSERT_TRUE(ReadTaskFile(config_, 2));
  EXPECT_EQ(Loaded().task.segments[0].done.load(), 123);
  EXPECT_EQ(Loaded().task.segments[2].done.load(), 0);  // missing line
  // The progress counter follows the values, never the file's own sum.
  EXPECT_EQ(Loaded().task.downloaded.load(), 123);

  // With the count cut to 2, Thread3 to Thread5 are present but only two segments load. The result
  // of this read is not checked, only the layout it leaves.
  Set(config_, "Task", "InitThreadCount", "2");
  for (int i = 3; i <= 5; ++i) Set(config_, "Info", ("Thread" + std::to_string(i)).c_str(), "77");
  ReadTaskFile(config_, 2);
  EXPECT_EQ(Loaded().task.segments.size(), 2u);
}

// Task 1 after rebalancing: the upper half of range 1 was split off and has 7000 bytes.
TaskSlot& RebalancedTask(TaskSlot& slot) {
  // Range 1 is cut to 0..499999, keeping its 40960 done bytes. The piece 500000..999999 with 7000
  // bytes makes downloaded 41960 + 7000 = 48960.
  slot.task.segments[0].end = 499999;
  // Appended as the fourth element, yet the test below reads it back as Piece2 and loads it at
  // index 1, so pieces are written and loaded in order of their start.
  slot.task.segments.emplace_back(500000, 999999, 7000);
  slot.task.downloaded = 48960;
  // With this set, WriteTaskFile adds the Pieces keys that the next test checks.
  slot.task.layoutReady = true;
  return slot;
}

TEST_F(TaskFile, TheFinerLayoutRoundTripsBesideTheThreadValues) {
  RebalancedTask(PausedTask());
  ASSERT_TRUE(WriteTaskFile(config_, 1));
  // A reader of the Thread values alone resumes range 1 from its start's contiguous bytes.
  EXPECT_EQ(profile::ReadString(config_, "Info", "Thread1"), "40960");
  EXPECT_EQ(profile::ReadString(config_, "Info", "Pieces"), "4");
  EXPECT_EQ(profile::ReadString(config_, "Info", "Piece2"), "500000,999999,7000");
  ASSERT_TRUE(ReadTaskFile(config_, 2));
  const auto& pieces = Loaded().task.segments;
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_EQ(pieces[1].start, 500000);
  EXPECT_EQ(pieces[1].end, 999999);
  EXPECT_EQ(pieces[1].done.load(), 7000);
  EXPECT_EQ(Loaded().task.downloaded.load(), 48960);
}

// Finer-layout keys that do not agree with the rest of the file are ignored: the task
// resumes from its Thread values.
struct PieceEdit {
  const char* what;
  std::vector<std::pair<const char*, const char*>> keys;  // Info keys to set
  size_t pieces;                                          // pieces loaded
};
void PrintTo(const PieceEdit& edit, std::ostream* out) { *out << edit.what; }

class TaskFilePieceEdits : public TaskFile, public ::testing::WithParamInterface<PieceEdit> {};

TEST_P(TaskFilePieceEdits, UseTheFinerLayoutOnlyWhenItFits) {
  RebalancedTask(PausedTask());
  ASSERT_TRUE(WriteTaskFile(config_, 1));
  // Each edit sets Info keys on top of the file's finer layout, then the reader decides which
  // layout to use.
  for (const auto& [key, value] : GetParam().keys) Set(config_, "Info", key, value);
  ASSERT_TRUE(ReadTaskFile(config_, 2));
  const auto& pieces = Loaded().task.segments;
  ASSERT_EQ(pieces.size(), GetParam().pieces);
  std::int64_t sum = 0;
  for (const auto& p : pieces) sum += p.done.load();
  // Whichever layout loads, the progress counter equals the sum of the loaded done counts.
  EXPECT_EQ(Loaded().task.downloaded.load(), sum);
  if (GetParam().pieces == 3) {
    // When the reader falls back, range 1 is again 0..999999 and resumes from its Thread1 value,
    // 40960 unless an edit changed it.
    EXPECT_EQ(pieces[0].end, 999999);  // the original range
    EXPECT_EQ(pieces[0].done.load(),
              TaskFileNumber(profile::ReadString(config_, "Info", "Thread1")));
  }
}

// Pieces=5 names a line that does not exist. A start of 500001 leaves byte 500000 uncovered. An
// end of 1099999 runs past the range boundary at 1000000. 600000 done bytes exceed the piece's
// 500000.
INSTANTIATE_TEST_SUITE_P(
    Edits, TaskFilePieceEdits,
    ::testing::Values(
        PieceEdit{"untouched", {}, 4}, PieceEdit{"no count", {{"Pieces", ""}}, 3},
        PieceEdit{"a count beyond the lines", {{"Pieces", "5"}}, 3},
        PieceEdit{"a damaged line", {{"Piece2", "500000,999999"}}, 3},
        PieceEdit{"a gap", {{"Piece2", "500001,999999,7000"}}, 3},
        PieceEdit{"a piece across two ranges",
                  {{"Piece2", "500000,1099999,7000"}, {"Piece3", "1100000,1999999,0"}},
                  3},
        PieceEdit{"progress beyond its piece", {{"Piece2", "500000,999999,600000"}}, 3},
        // Written by a reader that knows only the Thread values.
        PieceEdit{"Thread values moved on", {{"Thread1", "50000"}}, 3}));

TEST_F(TaskFile, OldFilesWithoutTheVersionKeysStillLoad) {
  PausedTask();
  ASSERT_TRUE(WriteTaskFile(config_, 1));
  // Both version keys are removed, so the file looks like one written without them.
  DropLine(config_, "ETag=");
  DropLine(config_, "LastModified=");
  ASSERT_TRUE(ReadTaskFile(config_, 2));
  EXPECT_EQ(Loaded().etag, "");
  EXPECT_EQ(Loaded().lastModified, "");
}

TEST_F(TaskFile, EncipheredAddressNeedsTheSameSettingToRead) {
  PausedTask();
  Engine().encipherUrl = true;
  ASSERT_TRUE(WriteTaskFile(config_, 1));
  const std::string stored = profile::ReadString(config_, "Task", "Url");
  EXPECT_EQ(stored, EncipherConfigText("http://127.0.0.1:1/地图包.zip", UrlKey()));
  EXPECT_TRUE(ReadTaskFile(config_, 2));
  EXPECT_GBK_EQ(Loaded().request.url, "http://127.0.0.1:1/地图包.zip");

  // With the setting off, the stored text is still accepted but is taken literally as the address.
  Engine().encipherUrl = false;
  EXPECT_TRUE(ReadTaskFile(config_, 2));
  EXPECT_EQ(Loaded().request.url, stored);  // the hex text itself

  // Slot 0 still holds the plain address, so this write stores it unenciphered.
  ASSERT_TRUE(WriteTaskFile(config_, 1));  // plain now
  Engine().encipherUrl = true;
  // A plain address read with the setting on is refused, and the loaded address is left empty.
  EXPECT_FALSE(ReadTaskFile(config_, 2));
  EXPECT_EQ(Loaded().request.url, "");
  // Reset because the setting lives in the engine's shared state and would otherwise carry on into
  // later reads.
  Engine().encipherUrl = false;
}

}  // namespace
}  // namespace tv
