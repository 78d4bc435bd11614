// The archive control on real folders and real archives: round trips checked by Info-ZIP
// and Python, archives made by those tools read back, and damaged or hostile archives
// that must change nothing they should not. A Windows test machine has neither tool: there
// tests/support/zip_peer.h reads and writes the archives in their place.
#include "archive/archive_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "platform/codepage.h"
#include "platform/files.h"
#include "tests/support/file_tree.h"
#include "tests/support/gbk_assert.h"
#include "tests/support/sandbox.h"

#ifdef _WIN32
#include "tests/support/zip_peer.h"
#else
#include "tests/support/file_size_limit.h"
#endif

namespace tv {
namespace {

namespace fs = std::filesystem;
using test::Utf8;

// `list A`: one line per entry "<UTF-8 flag> <method> <name bytes in hex>".
// `make D`: the archives written by Python's zipfile that the tests below read.
// UTF-8 (u8): Python reads its source as UTF-8.
const char8_t* const kPeerScript =
    u8R"PY(
import os, sys, zipfile

def listing(path):
    for info in zipfile.ZipFile(path).infolist():
        utf8 = info.flag_bits & 0x800
        raw = info.filename.encode('utf-8' if utf8 else 'cp437')
        print(1 if utf8 else 0, info.compress_type, raw.hex())

def write(path, entries, method=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(path, 'w', method) as z:
        for name, data in entries:
            z.writestr(name, data)

def make(d):
    p = lambda n: os.path.join(d, n)
    write(p('utf8.zip'), [('plain.txt', b'plain'), ('界面/wzCAFG.ZIP', b'skin' * 100),
                          ('地图/说明.txt', '说明'.encode('gbk')), ('空文件夹/', b'')])
    outside = os.path.join(os.path.dirname(d), 'abs_evil.txt')
    for tag, name in [('parent', '../evil.txt'), ('deep', 'a/../../evil.txt'),
                      ('backslash', '..\\evil.txt'), ('absolute', outside),
                      ('drive', 'C:/evil.txt')]:
        write(p('evil_%s.zip' % tag), [('good.txt', b'good'), (name, b'evil')])
    write(p('crc.zip'), [('Map1.zip', b'A' * 1000)], zipfile.ZIP_STORED)
    data = bytearray(open(p('crc.zip'), 'rb').read())
    data[30 + len('Map1.zip') + 10] ^= 0xFF
    open(p('crc.zip'), 'wb').write(data)
    whole = open(p('utf8.zip'), 'rb').read()
    open(p('truncated.zip'), 'wb').write(whole[:len(whole) // 2])
    open(p('notzip.zip'), 'wb').write(b'this is not a zip archive\n' * 10)
    open(p('empty.zip'), 'wb').write(b'')
    write(p('blocked.zip'), [('blocker/file.txt', b'x')])

{'list': listing, 'make': make}[sys.argv[1]](sys.argv[2])
)PY";

// Holds one entry as the peer tool sees it. utf8 is the 0x800 flag bit, method is the zip method
// (0 stored, 8 deflated), and name holds the raw name bytes.
struct PeerEntry {
  bool utf8;
  int method;
  std::string name;  // raw bytes
};

// Each test gets peer.py in its sandbox and the archive control's progress events collected in
// compress_ and extract_.
class ArchiveControlTest : public test::Sandbox {
 protected:
  void SetUp() override {
    Sandbox::SetUp();
    // Utf8 turns the u8 literal into plain bytes, so peer.py is written as the UTF-8 that Python
    // expects.
    WriteFile("peer.py", Utf8(kPeerScript));
    // Each percentage is appended, so tests compare the whole sequence of events and not only the
    // last one.
    zip_.CompressProgress = [this](int p) { compress_.push_back(p); };
    zip_.ExtractProgress = [this](int p) { extract_.push_back(p); };
  }

  // ArchiveControl takes GBK paths, so a UTF-8 path relative to the sandbox is converted before
  // GbkPath makes it absolute.
  std::string Gbk(const std::string& utf8Relative) const {
    return GbkPath(codepage::Utf8ToGbkText(utf8Relative));
  }

  std::vector<PeerEntry> PeerList(const fs::path& archive) {
#ifdef _WIN32
    std::vector<test::zippeer::Entry> listed;
    EXPECT_TRUE(test::zippeer::List(archive, listed)) << test::U8Text(archive);
    std::vector<PeerEntry> entries;
    for (const auto& e : listed) entries.push_back({e.utf8, e.method, e.name});
    return entries;
#else
    std::string out;
    EXPECT_EQ(test::RunCommand(test::Python() + " " + test::Quote(dir() / "peer.py") + " list " +
                                   test::Quote(archive),
                               &out),
              0)
        << out;
    std::vector<PeerEntry> entries;
    std::istringstream lines(out);
    // Each line yields three fields; the loop stops at the first line that does not parse, such as
    // the empty end of the output.
    for (std::string hex; lines;) {
      PeerEntry e{};
      int utf8 = 0;
      if (!(lines >> utf8 >> e.method >> hex)) break;
      e.utf8 = utf8 != 0;
      // Each pair of hex digits becomes one byte; for example, "e5" becomes 0xE5. A trailing odd
      // digit is dropped.
      for (size_t i = 0; i + 1 < hex.size(); i += 2)
        e.name += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
      entries.push_back(e);
    }
    return entries;
#endif
  }

  // Info-ZIP's test of every entry; a Windows test machine has no Info-ZIP, and there the
  // directory read by PeerList is the only peer check.
  void ExpectInfoZipAccepts([[maybe_unused]] const fs::path& archive) {
#ifndef _WIN32
    std::string out;
    // `unzip -tq` checks every entry's CRC and exits 0 only when all of them pass.
    EXPECT_EQ(test::RunCommand("unzip -tq " + test::Quote(archive), &out), 0) << out;
#endif
  }

  void MakePeerArchives() {
    fs::create_directories(dir() / "peer");
#ifdef _WIN32
    MakePeerArchivesWithoutPython();
#else
    std::string out;
    ASSERT_EQ(test::RunCommand(test::Python() + " " + test::Quote(dir() / "peer.py") + " make " +
                                   test::Quote(dir() / "peer"),
                               &out),
              0)
        << out;
#endif
  }

#ifdef _WIN32
  // The archives of peer.py's `make`, with stored entries.
  void MakePeerArchivesWithoutPython() {
    using test::zippeer::WriteStored;
    const fs::path peer = dir() / "peer";
    // These are the same entries as peer.py's utf8.zip, but stored instead of deflated.
    ASSERT_TRUE(WriteStored(peer / "utf8.zip",
                            {{"plain.txt", "plain"},
                             {Utf8(u8"界面/wzCAFG.ZIP"),
                              [] {
                                std::string s;
                                for (int i = 0; i < 100; ++i) s += "skin";
                                return s;
                              }()},
                             {Utf8(u8"地图/说明.txt"), "说明"},
                             { Utf8(u8"空文件夹/"),
                               "" }},
                            true));
    // Each evil archive holds good.txt followed by one name that points out of the target. The
    // absolute name points at the sandbox's abs_evil.txt, as peer.py's does.
    const std::pair<const char*, std::string> evil[] = {
        {"parent", "../evil.txt"},
        {"deep", "a/../../evil.txt"},
        {"backslash", "..\\evil.txt"},
        {"absolute", test::U8Text(dir() / "abs_evil.txt")},
        { "drive",
          "C:/evil.txt" }};
    for (const auto& [tag, name] : evil)
      ASSERT_TRUE(WriteStored(peer / (std::string("evil_") + tag + ".zip"), {{"good.txt", "good"},
                                                                             { name,
                                                                               "evil" }}));
    ASSERT_TRUE(WriteStored(peer / "crc.zip", {{ "Map1.zip", std::string(1000, 'A') }}));
    std::string crc = ReadFile("peer/crc.zip");
    // A local header is 30 bytes plus the name, so 30 + 8 + 10 = 48 is the tenth data byte of the
    // stored entry when there is no extra field. Flipping it breaks only the CRC and leaves the
    // structure readable.
    crc[30 + std::string("Map1.zip").size() + 10] ^= 0xFF;
    WriteFile("peer/crc.zip", crc);
    const std::string whole = ReadFile("peer/utf8.zip");
    // Cutting the archive in half drops its central directory and end record.
    WriteFile("peer/truncated.zip", whole.substr(0, whole.size() / 2));
    std::string notZip;
    for (int i = 0; i < 10; ++i) notZip += "this is not a zip archive\n";
    WriteFile("peer/notzip.zip", notZip);
    WriteFile("peer/empty.zip", "");
    // blocked.zip needs a folder named blocker/, which collides with the file target/blocker that
    // the bad-archive test puts there.
    ASSERT_TRUE(WriteStored(peer / "blocked.zip", {{ "blocker/file.txt", "x" }}));
  }
#endif

  // A game-like folder: GBK names, nesting, an empty folder, a packed file, a read-only file.
  void WriteSourceTree() {
    // A .zip member is expected back as stored (method 0), where other files are deflated.
    WriteFile("src/Map1.zip", test::NoiseBytes(70000, 1));
    WriteFile(u8"src/地图/说明.txt", std::string(5000, 'x'));
    WriteFile("src/LEVELS/Map1/Scene/room.nvr", test::NoiseBytes(300000, 2));
    WriteFile("src/LEVELS/Map1/Scene/room.txt", std::string(100000, 'a'));
    WriteFile("src/LEVELS/readme.txt", "read me");
    fs::create_directories(dir() / "src/LEVELS/empty");
    // The read-only source file is expected to come back with normal attributes after extraction.
    fs::permissions(dir() / "src/LEVELS/readme.txt", fs::perms::owner_write,
                    fs::perm_options::remove);
  }

  ArchiveControl zip_;
  std::vector<int> compress_, extract_;
};

// Entries of a folder come as: its files, then each subfolder's entry followed directly
// by that subfolder's content.
void ExpectFolderOrder(const std::vector<PeerEntry>& entries) {
  // Searching from size() - 2 skips a folder name's own trailing slash; for example,
  // "LEVELS/Map1/" finds the slash at 6 and gets the parent "LEVELS/".
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string& name = entries[i].name;
    const size_t slash = name.rfind('/', name.size() - 2);
    const std::string parent = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    // For a folder entry, every entry inside it must directly follow it without a gap: an inside
    // entry that comes after an outside one after the folder fails.
    if (name.back() == '/') {
      for (size_t j = i + 1; j < entries.size(); ++j) {
        const bool inside = entries[j].name.rfind(name, 0) == 0;
        const bool later = j > i + 1 && entries[j - 1].name.rfind(name, 0) != 0;
        EXPECT_FALSE(inside && later)
            << "content of " << test::Readable(name) << " is not together";
      }
    } else {
      // For a file, no earlier entry may be a direct subfolder of the file's parent, so a folder's
      // files come before its subfolders.
      for (size_t j = 0; j < i; ++j) {
        const std::string& before = entries[j].name;
        // A direct subfolder starts with the parent and has its first slash after the parent as
        // its last character; "LEVELS/Map1/" is one for "LEVELS/", and "LEVELS/Map1/Scene/" is
        // not.
        const bool subfolderOfParent = before.back() == '/' && before.rfind(parent, 0) == 0 &&
                                       before.find('/', parent.size()) == before.size() - 1;
        EXPECT_FALSE(subfolderOfParent)
            << test::Readable(name) << " comes after subfolder " << test::Readable(before);
      }
    }
  }
}

TEST_F(ArchiveControlTest, FolderRoundTripIsReadableByPeersAndReproducesTheFolder) {
  WriteSourceTree();
  ASSERT_EQ(zip_.MakeZip(GbkPath("src"), GbkPath("out.zip")), 1);

  ExpectInfoZipAccepts(dir() / "out.zip");
  const std::vector<PeerEntry> entries = PeerList(dir() / "out.zip");
  // The archive holds 5 files and 5 folder entries: 地图/, LEVELS/, LEVELS/Map1/, LEVELS/Map1/Scene/
  // and LEVELS/empty/.
  ASSERT_EQ(entries.size(), 10u);
  std::vector<std::string> names;
  for (const PeerEntry& e : entries) {
    EXPECT_FALSE(e.utf8) << "names are written as GBK without the flag";
    // Folder entries and the .zip member are expected stored (0); everything else is expected
    // deflated (8).
    const bool stored = e.name.back() == '/' || e.name == "Map1.zip";
    EXPECT_EQ(e.method, stored ? 0 : 8) << test::Readable(e.name);
    names.push_back(e.name);
  }
  // The plain literals here are compared with the names' raw GBK bytes, as in the GBK folder that
  // Info-ZIP reads further down.
  EXPECT_NE(std::find(names.begin(), names.end(), std::string("地图/说明.txt")), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), std::string("LEVELS/empty/")), names.end());
  ExpectFolderOrder(entries);

  // One event per item, rising to 100; the current file is the last item's full path.
  ASSERT_EQ(compress_.size(), 10u);
  // With 10 items, the first event is 10 (one tenth of 100) and each later one rises toward 100.
  EXPECT_EQ(compress_.front(), 10);
  EXPECT_EQ(compress_.back(), 100);
  EXPECT_TRUE(std::is_sorted(compress_.begin(), compress_.end()));
  const std::string last = zip_.CurrentFileName();
  // The current file name is the source folder followed by a backslash separator, whatever the
  // host platform.
  EXPECT_EQ(last.rfind(GbkPath("src") + "\\", 0), 0u) << test::Readable(last);

  ASSERT_EQ(zip_.ExtractZip(GbkPath("out.zip"), GbkPath("copy/of/src")), 1);
  EXPECT_EQ(test::TreeOf(dir() / "copy/of/src"), test::TreeOf(dir() / "src"));
  // Extraction reports 0 first, then one event per entry in steps of 10 for the 10 entries.
  EXPECT_EQ(extract_, (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
  EXPECT_EQ(extract_.back(), 100);
  EXPECT_EQ(files::GetAttributes(GbkPath("copy/of/src/LEVELS/readme.txt")), files::kNormal);
}

TEST_F(ArchiveControlTest, SingleFileRoundTripPutsTheFileBackInPlace) {
  WriteFile("Game/Map1.zip", test::NoiseBytes(50000, 3));
  const std::string original = ReadFile("Game/Map1.zip");
  ASSERT_EQ(zip_.MakeZip(GbkPath("Game") + "\\Map1.zip", GbkPath("backup.zip")), 1);
  // A single-file source gives no compression events and leaves no current file name.
  EXPECT_TRUE(compress_.empty());
  EXPECT_TRUE(zip_.CurrentFileName().empty());
  const std::vector<PeerEntry> entries = PeerList(dir() / "backup.zip");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "Map1.zip");

  WriteFile("Game/Map1.zip", "a map pack's replacement");
  // The target is made read-only (owner read only), so extraction must replace it anyway and leave
  // it writable.
  fs::permissions(dir() / "Game/Map1.zip", fs::perms::all, fs::perm_options::remove);
  fs::permissions(dir() / "Game/Map1.zip", fs::perms::owner_read, fs::perm_options::add);
  ASSERT_EQ(zip_.ExtractZip(GbkPath("backup.zip"), GbkPath("Game")), 1);
  EXPECT_EQ(ReadFile("Game/Map1.zip"), original);
  EXPECT_EQ(files::GetAttributes(GbkPath("Game/Map1.zip")), files::kNormal);
  // One entry gives just 0 and 100.
  EXPECT_EQ(extract_, (std::vector<int>{0, 100}));
  EXPECT_GBK_EQ(zip_.CurrentFileName(), GbkPath("Game") + "\\Map1.zip");
  EXPECT_EQ(test::TreeOf(dir() / "Game").size(), 1u)
      << "no temporary file is left beside the target";
}

TEST_F(ArchiveControlTest, EmptyFolderGivesAnArchiveThatExtractionRefuses) {
  fs::create_directories(dir() / "empty");
  ASSERT_EQ(zip_.MakeZip(GbkPath("empty"), GbkPath("empty.zip")), 1);
  EXPECT_TRUE(compress_.empty());
  EXPECT_TRUE(PeerList(dir() / "empty.zip").empty());
  // An archive with no entries is made successfully, but extraction returns 0 after reporting only
  // 0.
  EXPECT_EQ(zip_.ExtractZip(GbkPath("empty.zip"), GbkPath("target")), 0);
  EXPECT_EQ(extract_, (std::vector<int>{0}));
}

TEST_F(ArchiveControlTest, ReadsPythonUtf8NamesAndInfoZipGbkNames) {
  MakePeerArchives();
  // Python sets the UTF-8 flag, so the names must be decoded as UTF-8; in TreeOf, "/" marks a
  // folder.
  ASSERT_EQ(zip_.ExtractZip(GbkPath("peer/utf8.zip"), GbkPath("py")), 1);
  EXPECT_EQ(test::TreeOf(dir() / "py"), (std::map<std::string, std::string>{
                                            {"plain.txt", "plain"},
                                            {Utf8(u8"界面"), "/"},
                                            {Utf8(u8"界面/wzCAFG.ZIP"),
                                             [] {
                                               std::string s;
                                               for (int i = 0; i < 100; ++i) s += "skin";
                                               return s;
                                             }()},
                                            {Utf8(u8"地图"), "/"},
                                            {Utf8(u8"地图/说明.txt"), "说明"},
                                            {Utf8(u8"空文件夹"), "/"},
                                        }));

  // Info-ZIP keeps a name's bytes as they are on disk: GBK bytes, no flag.
#ifdef _WIN32
  ASSERT_TRUE(test::zippeer::WriteStored(dir() / "infozip.zip",
                                         {{"地图/", ""}, {"地图/说明.txt", "from zip"}}));
#else
  const fs::path gbkFolder = dir() / "gbk" / std::string("地图");
  fs::create_directories(gbkFolder);
  std::ofstream(gbkFolder / std::string("说明.txt"), std::ios::binary) << "from zip";
  std::string out;
  ASSERT_EQ(
      test::RunCommand("cd " + test::Quote(dir() / "gbk") + " && zip -r -q ../infozip.zip .", &out),
      0)
      << out;
#endif
  // A missing flag on the first entry confirms that the archive really carries unflagged GBK
  // names.
  ASSERT_FALSE(PeerList(dir() / "infozip.zip").front().utf8);
  ASSERT_EQ(zip_.ExtractZip(GbkPath("infozip.zip"), GbkPath("iz")), 1);
  EXPECT_EQ(ReadFile(u8"iz/地图/说明.txt"), "from zip");
}

TEST_F(ArchiveControlTest, BadArchivesWriteNothingOutsideTheFolder) {
  MakePeerArchives();
  // Each case gives the expected result and progress events. The missing archive returns -1 but
  // still reports 0; crc.zip and blocked.zip report only 100 yet return 0.
  const struct {
    const char* archive;
    int result;
    std::vector<int> events;
  } cases[] = {
      {"peer/notzip.zip", 0, {0}},        {"peer/empty.zip", 0, {0}},
      {"peer/truncated.zip", 0, {0}},     {"peer/evil_parent.zip", 0, {0}},
      {"peer/evil_deep.zip", 0, {0}},     {"peer/evil_backslash.zip", 0, {0}},
      {"peer/evil_absolute.zip", 0, {0}}, {"peer/evil_drive.zip", 0, {0}},
      {"peer/missing.zip", -1, {0}},      {"peer/crc.zip", 0, {100}},
      {"peer/blocked.zip", 0, {100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    // Each case starts from a fresh target that holds a game file and a file named blocker.
    fs::remove_all(dir() / "t");
    WriteFile("t/target/Map1.zip", "the game's own file");
    WriteFile("t/target/blocker", "a file where a folder is needed");
    extract_.clear();
    EXPECT_EQ(zip_.ExtractZip(GbkPath(c.archive), GbkPath("t/target")), c.result);
    EXPECT_EQ(extract_, c.events);
    // The tree must be exactly as before, so even the good.txt of the evil archives and partial
    // entries of damaged ones must be absent.
    EXPECT_EQ(test::TreeOf(dir() / "t"),
              (std::map<std::string, std::string>{
                  {"target", "/"},
                  {"target/Map1.zip", "the game's own file"},
                  {"target/blocker", "a file where a folder is needed"}}));
    // The escaping names aim at the sandbox root, one level above t/.
    EXPECT_FALSE(fs::exists(dir() / "evil.txt"));
    EXPECT_FALSE(fs::exists(dir() / "abs_evil.txt"));
  }
  // A target folder that cannot be created ends before the entries are counted.
  extract_.clear();
  // The target path runs through a regular file, so the folder cannot be created.
  EXPECT_EQ(zip_.ExtractZip(GbkPath("peer/utf8.zip"), GbkPath("t/target/blocker/sub")), 0);
  EXPECT_EQ(extract_, (std::vector<int>{0}));
}

TEST_F(ArchiveControlTest, CannotStartWithoutArguments) {
  WriteFile("src/a.txt", "a");
  // Empty arguments and a missing source give -1 with no progress events and no archive file.
  EXPECT_EQ(zip_.MakeZip("", GbkPath("a.zip")), -1);
  EXPECT_EQ(zip_.MakeZip(GbkPath("src"), ""), -1);
  EXPECT_EQ(zip_.MakeZip(GbkPath("missing"), GbkPath("a.zip")), -1);
  EXPECT_EQ(zip_.ExtractZip("", GbkPath("t")), -1);
  EXPECT_EQ(zip_.ExtractZip(GbkPath("a.zip"), ""), -1);
  EXPECT_TRUE(compress_.empty());
  EXPECT_TRUE(extract_.empty());
  EXPECT_FALSE(fs::exists(dir() / "a.zip"));
}

#ifndef _WIN32
// A disk made full by a file-size limit, which only POSIX offers.
TEST_F(ArchiveControlTest, FailedMakeZipKeepsTheExistingArchiveAndLeavesNoPartial) {
  WriteFile("src/a.txt", "small");
  WriteFile("src/big.bin", test::NoiseBytes(1 << 20, 4));
  WriteFile("backups/backup.zip", "an earlier, good backup");
  int result = 0;
  {
    // The file-size limit (256 KiB) applies only inside this scope, while 1 MiB of noise must be
    // written.
    test::FileSizeLimit limit(256 * 1024);
    result = zip_.MakeZip(GbkPath("src"), GbkPath("backups/backup.zip"));
  }
  EXPECT_EQ(result, 0);
  // The earlier backup must be unchanged, and no partial or temporary file may sit beside it.
  EXPECT_EQ(test::TreeOf(dir() / "backups"),
            (std::map<std::string, std::string>{{"backup.zip", "an earlier, good backup"}}));
}

TEST_F(ArchiveControlTest, FailedExtractionLeavesTheGameFileWhole) {
  // Packing 1 MiB of noise means extraction must write more than the limit allows.
  WriteFile("pack/Map1.zip", test::NoiseBytes(1 << 20, 5));
  ASSERT_EQ(zip_.MakeZip(GbkPath("pack"), GbkPath("pack.zip")), 1);
  WriteFile("Game/Map1.zip", "the game's own map");
  int result = 0;
  {
    test::FileSizeLimit limit(256 * 1024);
    result = zip_.ExtractZip(GbkPath("pack.zip"), GbkPath("Game"));
  }
  EXPECT_EQ(result, 0);
  // The game's file must be untouched, and no temporary file may be left in Game.
  EXPECT_EQ(test::TreeOf(dir() / "Game"),
            (std::map<std::string, std::string>{{"Map1.zip", "the game's own map"}}));
}
#endif

// Extraction back of archives with entry counts around the classic records' limit.
class ManyEntriesTest : public ArchiveControlTest {
 protected:
  // Only regular files are counted, so folder entries in the archive do not add to the count.
  size_t CountFiles(const fs::path& folder) {
    size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      count += entry.is_regular_file() ? 1 : 0;
    return count;
  }
  // The Windows branch appends "\n" so both branches match the output of Python's print.
  std::string PeerCount(const fs::path& archive) {
#ifdef _WIN32
    std::vector<test::zippeer::Entry> entries;
    EXPECT_TRUE(test::zippeer::List(archive, entries));
    return std::to_string(entries.size()) + "\n";
#else
    std::string out;
    EXPECT_EQ(test::RunCommand(test::Python() +
                                   " -c 'import sys, zipfile; "
                                   "print(len(zipfile.ZipFile(sys.argv[1]).infolist()))' " +
                                   test::Quote(archive),
                               &out),
              0)
        << out;
    return out;
#endif
  }
};

TEST_F(ManyEntriesTest, MoreThan65535EntriesAreWrittenWithZip64AndReadBackWhole) {
  // 256 folders of 255 files: 65,536 entries.
  for (int f = 0; f < 256; ++f) {
    const fs::path folder = dir() / "src" / std::to_string(f);
    fs::create_directories(folder);
    for (int i = 0; i < 255; ++i) std::ofstream(folder / std::to_string(i)) << f << '/' << i;
  }
  ASSERT_EQ(zip_.MakeZip(GbkPath("src"), GbkPath("many.zip")), 1);
  ExpectInfoZipAccepts(dir() / "many.zip");
  // The peer must see all 65,536 entries, so ZIP64 end records must be present.
  EXPECT_EQ(PeerCount(dir() / "many.zip"), "65536\n");

  ASSERT_EQ(zip_.ExtractZip(GbkPath("many.zip"), GbkPath("copy")), 1);
  EXPECT_EQ(CountFiles(dir() / "copy"), 65280u);
  // The last folder's last file shows that extraction reached the very end of the directory.
  EXPECT_EQ(ReadFile("copy/255/254"), "255/254");
}

// `python3 -c SCRIPT ARCHIVE COUNT CLASSIC`: COUNT entries "<i / 256>/<i>" holding "<i>";
// with CLASSIC the ZIP64 end records are replaced by a classic one counting 0xFFFF, as
// writers without those records (this program's own, once) leave a larger archive.
const char* const kCountScript =
    "import struct, sys, zipfile\n"
    "path, count, classic = sys.argv[1], int(sys.argv[2]), sys.argv[3] == \"1\"\n"
    "with zipfile.ZipFile(path, \"w\") as z:\n"
    "  for i in range(count): z.writestr(\"%d/%d\" % (i // 256, i), str(i))\n"
    "if classic:\n"
    "  data = open(path, \"rb\").read()\n"
    "  z64 = data.rfind(b\"PK\\x06\\x06\")\n"
    "  size, offset = struct.unpack(\"<QQ\", data[z64 + 40:z64 + 56])\n"
    "  end = struct.pack(\"<IHHHHIIH\", 0x06054b50, 0, 0, 0xFFFF, 0xFFFF, size, offset, 0)\n"
    "  open(path, \"wb\").write(data[:z64] + end)\n";

TEST_F(ManyEntriesTest, TheClassicLimitAndCountsBeyondItWithoutZip64AreReadWhole) {
  const struct {
    const char* name;
    int count;
    bool classic;
  } cases[] = {{"exactly 65535", 65535, false}, {"65537 without ZIP64", 65537, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
#ifdef _WIN32
    // Classic records only; past 65,535 entries their count reads 0xFFFF, as CLASSIC leaves it.
    std::vector<std::pair<std::string, std::string>> entries;
    // The folder is i / 256; for example, entry 65536 goes to "256/65536", which is the last one
    // in the 65,537 case.
    for (int i = 0; i < c.count; ++i)
      entries.push_back({std::to_string(i / 256) + "/" + std::to_string(i), std::to_string(i)});
    ASSERT_TRUE(test::zippeer::WriteStored(dir() / "many.zip", entries));
#else
    std::string out;
    ASSERT_EQ(test::RunCommand(test::Python() + " -c " + test::Quote(kCountScript) + " " +
                                   test::Quote(dir() / "many.zip") + " " + std::to_string(c.count) +
                                   (c.classic ? " 1" : " 0"),
                               &out),
              0)
        << out;
#endif
    fs::remove_all(dir() / "copy");
    ASSERT_EQ(zip_.ExtractZip(GbkPath("many.zip"), GbkPath("copy")), 1);
    // The scripts write only file entries and no folder entries, so the file count equals c.count.
    EXPECT_EQ(CountFiles(dir() / "copy"), static_cast<size_t>(c.count));
    const int last = c.count - 1;
    EXPECT_EQ(ReadFile("copy/" + std::to_string(last / 256) + "/" + std::to_string(last)),
              std::to_string(last));
  }
}

// Rewrites a small archive the way one over 4 GiB must be written: every size and local
// header offset in ZIP64 extra fields (0xFFFFFFFF in the headers), and ZIP64 end records.
// UTF-8 (u8): Python reads its source as UTF-8.
const char8_t* const kAllZip64Script =
    u8R"PY(
import io, struct, sys, zipfile
buf = io.BytesIO()
with zipfile.ZipFile(buf, 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('a.txt', b'alpha')
    z.writestr('sub/b.txt', b'b' * 70000)
data = buf.getvalue()
end = data.rfind(b'PK\x05\x06')
size, offset = struct.unpack('<II', data[end + 12:end + 20])
directory, at, count = b'', offset, 0
while at < offset + size:
    h = bytearray(data[at:at + 46])
    n, e, c = struct.unpack('<HHH', h[28:34])
    rest = data[at + 46:at + 46 + n + e + c]
    csize, usize = struct.unpack('<II', h[20:28])
    local, = struct.unpack('<I', h[42:46])
    extra = struct.pack('<HHQQQ', 1, 24, usize, csize, local)
    h[20:28] = struct.pack('<II', 0xFFFFFFFF, 0xFFFFFFFF)
    h[42:46] = struct.pack('<I', 0xFFFFFFFF)
    h[30:32] = struct.pack('<H', e + len(extra))
    directory += bytes(h) + rest[:n + e] + extra + rest[n + e:]
    at += 46 + n + e + c
    count += 1
body = data[:offset]
record = struct.pack('<IQHHIIQQQQ', 0x06064b50, 44, 45, 45, 0, 0, count, count,
                     len(directory), len(body))
locator = struct.pack('<IIQI', 0x07064b50, 0, len(body) + len(directory), 1)
classic = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
open(sys.argv[1], 'wb').write(body + directory + record + locator + classic)
)PY";

// Archives of a few entries with ZIP64 records that their sizes do not need. Members and
// offsets over 4 GiB are too slow to make here; the last archive carries their records.
TEST_F(ArchiveControlTest, ReadsZip64RecordsWhereverPresent) {
#ifdef _WIN32
  // GTEST_SKIP ends the test here, before any command runs.
  GTEST_SKIP() << "the ZIP64 archives are made by Info-ZIP and Python, which Windows lacks";
#endif
  WriteFile("src/a.txt", "alpha");
  WriteFile("src/sub/b.txt", std::string(70000, 'b'));
  WriteFile("all_zip64.py", Utf8(kAllZip64Script));
  const struct {
    const char* archive;
    std::string command;
  } cases[] = {
      {"infozip64.zip",
       "cd " + test::Quote(dir() / "src") + " && zip -q -r -fz ../infozip64.zip ."},
      {"python64.zip",
       test::Python() +
           " -c 'import sys, zipfile\n"
           "with zipfile.ZipFile(sys.argv[1], \"w\", zipfile.ZIP_DEFLATED) as z:\n"
           "  for n, d in [(\"a.txt\", b\"alpha\"), (\"sub/b.txt\", b\"b\" * 70000)]:\n"
           "    with z.open(n, \"w\", force_zip64=True) as f: f.write(d)' " +
           test::Quote(dir() / "python64.zip")},
      {"all64.zip", test::Python() + " " + test::Quote(dir() / "all_zip64.py") + " " +
                        test::Quote(dir() / "all64.zip") + " && unzip -tq " +
                        test::Quote(dir() / "all64.zip")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    std::string out;
    // Each command builds its archive; all64.zip is also checked by `unzip -tq` before it is read.
    ASSERT_EQ(test::RunCommand(c.command, &out), 0) << out;
    fs::remove_all(dir() / "copy");
    // A fresh copy folder per case keeps the files of one archive from satisfying the checks of
    // the next.
    ASSERT_EQ(zip_.ExtractZip(GbkPath(c.archive), GbkPath("copy")), 1);
    EXPECT_EQ(ReadFile("copy/a.txt"), "alpha");
    EXPECT_EQ(ReadFile("copy/sub/b.txt"), std::string(70000, 'b'));
  }
}

TEST_F(ArchiveControlTest, NamesWithoutGbkFormAreWrittenAsFlaggedUtf8AndReadBack) {
  WriteFile(u8"src/地图.txt", "gbk");
  // The emoji and Korean characters have no GBK form, so those names must be written as UTF-8.
  WriteFile(u8"src/😀.txt", "smile");
  WriteFile(u8"src/맵/地图.txt", "below a korean folder");
  ASSERT_EQ(zip_.MakeZip(GbkPath("src"), GbkPath("out.zip")), 1);
  ExpectInfoZipAccepts(dir() / "out.zip");
  std::map<std::string, bool> flags;
  for (const PeerEntry& e : PeerList(dir() / "out.zip")) flags[e.name] = e.utf8;
  // Only 地图.txt stays unflagged GBK; a path with any part that lacks a GBK form, such as 맵/地图.txt,
  // is flagged as a whole.
  EXPECT_EQ(flags, (std::map<std::string, bool>{{std::string("地图.txt"), false},
                                                {Utf8(u8"😀.txt"), true},
                                                {Utf8(u8"맵/"), true},
                                                {Utf8(u8"맵/地图.txt"), true}}));

  ASSERT_EQ(zip_.ExtractZip(GbkPath("out.zip"), GbkPath("copy")), 1);
  EXPECT_EQ(test::TreeOf(dir() / "copy"), test::TreeOf(dir() / "src"));
}

TEST_F(ArchiveControlTest, LinksToFoldersAreNotFollowed) {
  WriteFile("src/LEVELS/map.txt", "map");
  WriteFile("elsewhere/secret.txt", "outside the tree");
#ifdef _WIN32
  std::error_code ec;
  // The loop link points at src itself, which following it would repeat without end; if the link
  // cannot be made, the test is skipped.
  fs::create_directory_symlink("..", dir() / "src/LEVELS/loop", ec);
  if (ec)
    GTEST_SKIP() << "folder links cannot be made here (Wine has none; Windows asks a privilege): "
                 << ec.message();
#else
  fs::create_directory_symlink("..", dir() / "src/LEVELS/loop");
#endif
  // This link leads outside the tree to a file that must not end up in the archive.
  fs::create_directory_symlink(dir() / "elsewhere", dir() / "src/away");
  ASSERT_EQ(zip_.MakeZip(GbkPath("src"), GbkPath("out.zip")), 1);
  std::vector<std::string> names;
  for (const PeerEntry& e : PeerList(dir() / "out.zip")) names.push_back(e.name);
  // Only the real folder and its file are listed: neither link appears, and nothing reached
  // through them does.
  EXPECT_EQ(names, (std::vector<std::string>{"LEVELS/", "LEVELS/map.txt"}));
}

}  // namespace
}  // namespace tv
