// terravane-dl speaks Chinese under a Chinese locale and English otherwise, for its own
// messages; the catalogue is the one the build compiles.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <clocale>
#include <cstdio>
#include <string>

namespace {

// Sources are compiled to GBK; the program prints UTF-8.
std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

struct Result {
  int status;
  std::string output;
};

// Runs terravane-dl with `args` under the locale `locale`, stdout and stderr together.
Result RunUnder(const std::string& locale, const std::string& args) {
  const std::string command =
      "env -u LANGUAGE LC_ALL=" + locale + " '" TERRAVANE_DL_PATH "' " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  Result result{-1, {}};
  if (!pipe) return result;
  char buffer[4096];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) result.output.append(buffer, n);
  const int raw = pclose(pipe);
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return result;
}

TEST(Messages, OwnTextsFollowTheLocale) {
  ASSERT_NE(std::setlocale(LC_ALL, "zh_CN.UTF-8"), nullptr)
      << "the zh_CN.UTF-8 locale is missing (scripts/install-deps installs it)";
  std::setlocale(LC_ALL, "C");

  struct Case {
    const char* locale;
    const char* args;
    int status;
    std::string expected;
  };
  const Case cases[] = {
      {"C", "--bogus", 2, "terravane-dl: unknown option --bogus\nusage: terravane-dl"},
      {"zh_CN.UTF-8", "--bogus", 2, Utf8(u8"terravane-dl: 未知选项 --bogus\n用法：terravane-dl")},
      {"zh_CN.UTF-8", "-j 9 http://127.0.0.1/a", 2, Utf8(u8"-j 的连接数应为 1 到 5，而不是“9”")},
      {"zh_CN.UTF-8", "--help", 0, Utf8(u8"  4    本地文件出错（磁盘已满、文件过大、没有权限）\n")},
      {"en_US.UTF-8", "--help", 0,
       "  4    local file error (disk full, file too large, permission denied)\n"},
      // A failure's reason line is the program's own text too.
      {"zh_CN.UTF-8", "--retries 0 http://terravane-test.invalid/a.zip", 1,
       Utf8(u8"terravane-dl: 无法解析主机名\n")},
      // The version line is the same in every language.
      {"zh_CN.UTF-8", "--version", 0, "terravane-dl "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.args);
    const Result r = RunUnder(c.locale, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.output.find(c.expected), std::string::npos) << r.output;
  }
}

}  // namespace
