// The page-access routine against the loopback fault server: header completion and
// write-back, POST bodies, the bad access method, proxies, cookies, conversions, faults.
#include <gtest/gtest.h>

#include "platform/inet.h"
#include "tests/support/fault_server.h"
#include "tests/support/gbk_assert.h"
#include "tests/support/headless_ui.h"
#include "web/page_access.h"

namespace tv {
namespace {

using test::Fault;
using test::FaultRow;

const std::string kAccept =
    "Accept: image/gif, image/bmp, image/x-xbitmap, image/jpeg, image/pjpeg, "
    "application/x-shockwave-flash, application/vnd.ms-excel, application/vnd.ms-powerpoint, "
    "application/msword, */*\r\n";

class PageAccessTest : public ::testing::Test {
 protected:
  void SetUp() override { server_.SetRow("/page", FaultRow{.body = "page body"}); }

  // One call with every parameter; the in/out ones come back through the struct.
  struct Call {
    std::string url{};
    int method = kAccessGet;
    std::string proxy{};
    std::string headers{};
    std::string postData{};
    std::string cookies{};
    int conversion = kConvertNone;
    std::string responseHeaders{};
    std::string body{};
  };
  void Run(Call& c) {
    c.body = 网页_访问(c.url, c.method, c.proxy, c.headers, c.postData, c.cookies, c.conversion,
                       c.responseHeaders);
  }

  test::FaultServer server_;
};

TEST_F(PageAccessTest, CompletesTheHeaderBlockAndWritesItBack) {
  Call c{.url = "  " + server_.HostPort() + "/page  "};
  Run(c);
  const std::string url = "http://" + server_.HostPort() + "/page";
  EXPECT_EQ(c.url, url);  // trimmed and given a scheme
  EXPECT_EQ(c.body, "page body");
  EXPECT_EQ(c.headers, kAccept + "Referer: " + url + "\r\nAccept-Language: zh-cn\r\n");
  auto seen = server_.Requests("/page").at(0);
  EXPECT_EQ(seen.method, "GET");
  EXPECT_EQ(seen.Header("Referer"), url);
  EXPECT_EQ(seen.Header("Accept-Language"), "zh-cn");
  EXPECT_EQ(seen.Header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
  EXPECT_EQ(c.responseHeaders.rfind("HTTP/1.1 200", 0), 0u);

  // The same variable again: no default line twice, but the Cookie line every time.
  c.cookies = "k=v";
  Run(c);
  Run(c);
  EXPECT_EQ(c.headers, kAccept + "Referer: " + url +
                           "\r\nAccept-Language: zh-cn\r\nCookie: k=v\r\n\r\nCookie: k=v\r\n\r\n");
  EXPECT_NE(server_.Requests("/page").at(1).Header("Cookie").find("k=v"), std::string::npos);
}

TEST_F(PageAccessTest, CallerLinesInAnyCaseKeepTheirDefaultsOut) {
  Call c{.url = server_.Url("/page"),
         .headers = "accept: text/plain\r\nREFERER: http://from/\r\naccept-language: en\r\n"};
  const std::string given = c.headers;
  Run(c);
  EXPECT_EQ(c.headers, given);
  auto seen = server_.Requests("/page").at(0);
  EXPECT_EQ(seen.Header("Accept"), "text/plain");
  EXPECT_EQ(seen.Header("Referer"), "http://from/");
}

TEST_F(PageAccessTest, PostSendsItsBodyWithFormLinesOnlyWhenThereIsOne) {
  Call full{.url = server_.Url("/page"), .method = kAccessPost, .postData = "a=1&b=地"};
  Run(full);
  auto seen = server_.Requests("/page").at(0);
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.body, "a=1&b=地");
  EXPECT_EQ(seen.Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(seen.Header("Content-Length"), "8");  // GBK bytes, not characters
  EXPECT_NE(full.headers.find("Content-Length: 8\r\n"), std::string::npos);

  Call empty{.url = server_.Url("/page"), .method = kAccessPost};
  Run(empty);
  seen = server_.Requests("/page").at(1);
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.body, "");
  EXPECT_FALSE(seen.HasHeader("Content-Type"));
  EXPECT_EQ(empty.headers.find("Content-"), std::string::npos);
}

TEST_F(PageAccessTest, ABadAccessMethodShowsTheMessageAndSendsNothing) {
  test::HeadlessUi ui;
  Call c{.url = " " + server_.Url("/page") + " ", .method = 2, .headers = "X: 1\r\n"};
  Run(c);
  EXPECT_EQ(c.body, "");
  EXPECT_EQ(c.url, server_.Url("/page"));
  EXPECT_EQ(c.headers, "X: 1\r\n");
  EXPECT_EQ(server_.RequestCount(), 0u);
  ASSERT_EQ(ui.messages().size(), 1u);
  EXPECT_GBK_EQ(ui.messages()[0].text, "【网页_访问】命令的第二个【访问方式】参数有误,请返回修改");
  EXPECT_GBK_EQ(ui.messages()[0].title, "友情提醒");
}

TEST_F(PageAccessTest, BlankProxyIsDirectAndAProxyCarriesTheRequest) {
  Call direct{.url = server_.Url("/page"), .proxy = "   "};
  Run(direct);
  EXPECT_EQ(direct.body, "page body");

  server_.SetRow("http://far.test/doc", FaultRow{.body = "proxied"});
#ifdef _WIN32
  // Wine's WinINet writes the default port into the address it sends the proxy
  // ("GET http://far.test:80/doc"): the same page by another spelling.
  server_.SetRow("http://far.test:80/doc", FaultRow{.body = "proxied"});
#endif
  Call proxied{.url = "far.test/doc", .proxy = server_.HostPort()};
  Run(proxied);
  EXPECT_EQ(proxied.body, "proxied");
}

TEST_F(PageAccessTest, CookiesFromSetCookieLinesGoBackToTheHost) {
  server_.SetRow("/login", FaultRow{.body = "in", .headers = {{"Set-Cookie", "a=b; path=/"}}});
  // A header block far over 2,047 bytes still comes back whole and its cookie is kept.
  server_.SetRow("/big-headers", FaultRow{.body = "x",
                                          .headers = {{"X-Pad", std::string(3000, 'p')},
                                                      {"Set-Cookie", "late=2; path=/"}}});
  Call login{.url = server_.Url("/login")};
  Run(login);
  Call big{.url = server_.Url("/big-headers")};
  Run(big);
  EXPECT_NE(big.responseHeaders.find(std::string(3000, 'p')), std::string::npos);
  EXPECT_NE(big.responseHeaders.find("Set-Cookie: late=2; path=/\r\n"), std::string::npos);
  Call next{.url = server_.Url("/page")};
  Run(next);
  std::string sent = server_.Requests("/page").at(0).Header("Cookie");
  EXPECT_NE(sent.find("a=b"), std::string::npos) << sent;
  EXPECT_NE(sent.find("late=2"), std::string::npos) << sent;
}

// A line break or zero byte in the URL (which also becomes the referer), the cookies or
// inside a header line would let the server read a header the caller never wrote.
TEST_F(PageAccessTest, RefusesLineBreaksThatWouldSplitHeaderLines) {
  const std::string page = server_.Url("/page");
  const struct {
    const char* name;
    Call call;
  } rows[] = {
      {"CR LF in the URL", {.url = page + "\r\nX-Injected: 1"}},
      {"lone CR in the URL", {.url = page + "\rX-Injected: 1"}},
      {"LF in the URL", {.url = page + "\nX-Injected: 1"}},
      {"zero in the URL", {.url = page + std::string("\0x", 2)}},
      {"CR LF in the cookies", {.url = page, .cookies = "a=1\r\nX-Injected: 1"}},
      {"lone CR in a header", {.url = page, .headers = "X-One: 1\rX-Injected: 1\r\n"}},
      {"lone LF in a header", {.url = page, .headers = "X-One: 1\nX-Injected: 1\r\n"}},
      {"zero in a header", {.url = page, .headers = std::string("X-One: 1\0\r\n", 12)}},
      {"CR LF in a POST", {.url = page + "\r\nX-Injected: 1", .method = kAccessPost}},
  };
  for (auto row : rows) {
    Run(row.call);
    EXPECT_EQ(row.call.body, "") << row.name;
  }
  EXPECT_EQ(server_.RequestCount(), 0u);
  // Line ends of the block itself are fine, the blank line after a Cookie line included.
  Call fine{.url = page, .headers = "X-One: 1\r\nCookie: k=v\r\n\r\n"};
  Run(fine);
  EXPECT_EQ(fine.body, "page body");
}

// One store with one set of rules: a cookie goes out once, and only to where the host
// that set it may send it.
TEST_F(PageAccessTest, CookiesGoOutOnceAndOnlyWhereTheirHostMaySendThem) {
  server_.SetRow("/dir/set",
                 FaultRow{.body = "s",
                          .headers = {{"Set-Cookie", "np=1"},
                                      {"Set-Cookie", "inj=1; domain=localhost; path=/"}}});
  server_.SetRow("/dir/next", FaultRow{.body = "n"});
  Call set{.url = server_.Url("/dir/set")};
  Run(set);
  Call next{.url = server_.Url("/dir/next")};
  Run(next);
  const std::string sent = server_.Requests("/dir/next").at(0).Header("Cookie");
  size_t first = sent.find("np=1");
  EXPECT_NE(first, std::string::npos) << sent;
  EXPECT_EQ(sent.find("np=1", first + 1), std::string::npos) << sent;
  // The answer came from 127.0.0.1, which cannot plant a cookie for localhost.
  Call other{.url = "http://localhost:" + std::to_string(server_.port()) + "/page"};
  Run(other);
  EXPECT_EQ(server_.Requests("/page").at(0).Header("Cookie").find("inj"), std::string::npos);
}

TEST_F(PageAccessTest, ConvertsUtf8AndBig5BodiesToGbk) {
  // The UTF-8 bytes of the two characters, then a zero byte that ends the text.
  server_.SetRow("/utf8", FaultRow{.body = "\xE7\xBD\x91\xE9\xA1\xB5" + std::string("\0tail", 5)});
  server_.SetRow("/big5", FaultRow{.body = "\xBA\xF4\xAD\xB6"});  // the traditional form, in Big5
  const struct {
    const char* path;
    int conversion;
    std::string body{};
  } cases[] = {
      {"/utf8", kConvertUtf8, "网页"},
      {"/big5", kConvertBig5, "网页"},
      {"/big5", 7, "\xBA\xF4\xAD\xB6"},  // unknown conversions leave the bytes alone
  };
  for (const auto& k : cases) {
    Call c{.url = server_.Url(k.path), .conversion = k.conversion};
    Run(c);
    EXPECT_GBK_EQ(c.body, k.body) << k.path << " " << k.conversion;
  }
}

TEST_F(PageAccessTest, FailuresGiveWhatArrivedAndNeverThrow) {
  server_.SetRow("/missing", FaultRow{.status = 404, .body = "no such page"});
  server_.SetRow("/broken",
                 FaultRow{.body = "0123456789", .fault = Fault::CloseAfter, .faultAfter = 4});
  server_.SetRow("/moved", FaultRow::Redirect("/page"));
  const struct {
    std::string url{};
    std::string body{};
    std::string statusLine{};  // the start of responseHeaders
  } cases[] = {
      {server_.Url("/missing"), "no such page", "HTTP/1.1 404"},
      {server_.Url("/broken"), "0123", "HTTP/1.1 200"},
      {server_.Url("/moved"), "page body", "HTTP/1.1 200"},
      {"http://127.0.0.1:1/none", "", ""},
  };
  for (const auto& k : cases) {
    Call c{.url = k.url, .responseHeaders = "untouched"};
    Run(c);
    EXPECT_EQ(c.body, k.body) << k.url;
    EXPECT_EQ(c.responseHeaders.substr(0, k.statusLine.size()), k.statusLine) << k.url;
    if (k.statusLine.empty()) {
      EXPECT_EQ(c.responseHeaders, "") << k.url;
    }
  }
}

}  // namespace
}  // namespace tv
