// The cookie store: one per process, shared by every transfer, mirrored in the per-user
// cookie file; and the parser of the cookie data handed to SetCookie.
#include "platform/inet_cookies.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>

#include "platform/inet_internal.h"

namespace tv::inet {

namespace {

using detail::Trimmed;

// The one cookie store of the process, shared by every transfer and mirrored in the
// per-user cookie file.
class CookieStore {
 public:
  static CookieStore& Instance() {
    static CookieStore* store =
        new CookieStore();  // lives to the end: transfers may outlive statics
    return *store;
  }

  CURLSH* share() const { return share_; }

  // Session cookies are secrets of their user: the folder is closed to others before the
  // file is written into it, and the file is the user's alone.
  bool Flush() {
    namespace fs = std::filesystem;
    std::lock_guard lock(mutex_);
    std::error_code ec;
    const fs::path folder = fs::path(path_).parent_path();
    fs::create_directories(folder, ec);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    if (ec) return false;
    if (curl_easy_setopt(manager_, CURLOPT_COOKIELIST, "FLUSH") != CURLE_OK) return false;
    fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace, ec);
    return !ec && fs::exists(path_, ec);
  }

  bool AddNetscapeLine(const std::string& line) {
    {
      std::lock_guard lock(mutex_);
      if (curl_easy_setopt(manager_, CURLOPT_COOKIELIST, line.c_str()) != CURLE_OK) return false;
    }
    return Flush();
  }

 private:
  CookieStore() : path_(CookieFilePath()) {
    detail::GlobalInit();
    share_ = curl_share_init();
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CookieStore::Lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CookieStore::Unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    manager_ = curl_easy_init();
    curl_easy_setopt(manager_, CURLOPT_SHARE, share_);
    // Session cookies belong to the process that received them, as in a browser.
    curl_easy_setopt(manager_, CURLOPT_COOKIESESSION, 1L);
    curl_easy_setopt(manager_, CURLOPT_COOKIEFILE, path_.c_str());
    curl_easy_setopt(manager_, CURLOPT_COOKIEJAR, path_.c_str());
    curl_easy_setopt(manager_, CURLOPT_COOKIELIST, "RELOAD");
  }

  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<CookieStore*>(self)->locks_[Slot(data)].lock();
  }
  static void Unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<CookieStore*>(self)->locks_[Slot(data)].unlock();
  }
  static size_t Slot(curl_lock_data data) {
    return std::min<size_t>(static_cast<size_t>(data), CURL_LOCK_DATA_LAST - 1);
  }

  std::string path_;
  std::mutex mutex_;  // guards manager_
  CURLSH* share_ = nullptr;
  CURL* manager_ = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
};

}  // namespace

CURLSH* detail::CookieShare() { return CookieStore::Instance().share(); }

std::string CookieFilePath() {
  namespace fs = std::filesystem;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  fs::path base;
  if (xdg != nullptr && *xdg != '\0' && fs::path(xdg).is_absolute()) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = fs::path(home != nullptr ? home : ".") / ".local" / "share";
  }
  return (base / "terravane" / "cookies.txt").string();
}

bool FlushCookies() { return CookieStore::Instance().Flush(); }

namespace {

struct CookieParts {
  std::string value;
  std::string domain;
  std::string path = "/";
  bool hasPath = false;
  bool secure = false;
  bool httpOnly = false;
  long long expires = 0;  // 0: a session cookie
};

CookieParts ParseCookieData(const std::string& data) {
  CookieParts parts;
  size_t semi = data.find(';');
  parts.value = Trimmed(data.substr(0, semi));
  long long maxAge = -1;
  bool hasMaxAge = false;
  while (semi != std::string::npos) {
    size_t next = data.find(';', semi + 1);
    std::string attr = Trimmed(
        data.substr(semi + 1, next == std::string::npos ? std::string::npos : next - semi - 1));
    semi = next;
    size_t eq = attr.find('=');
    std::string key = Trimmed(attr.substr(0, eq));
    std::string val = eq == std::string::npos ? "" : Trimmed(attr.substr(eq + 1));
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (key == "domain" && !val.empty()) parts.domain = val;
    if (key == "path" && !val.empty() && val.front() == '/') {
      parts.path = val;
      parts.hasPath = true;
    }
    if (key == "secure") parts.secure = true;
    if (key == "httponly") parts.httpOnly = true;
    if (key == "expires" && !hasMaxAge) {
      time_t t = curl_getdate(val.c_str(), nullptr);
      if (t > 0) parts.expires = t;
      if (t == 0) parts.expires = 1;  // already gone
    }
    if (key == "max-age") {
      hasMaxAge = true;
      maxAge = std::atoll(val.c_str());
      parts.expires = maxAge > 0 ? static_cast<long long>(time(nullptr)) + maxAge : 1;
    }
  }
  return parts;
}

struct UrlParts {
  std::string host;  // lower case
  std::string path;
};

UrlParts SplitUrl(const std::string& url) {
  std::string rest = url;
  size_t scheme = rest.find("://");
  if (scheme != std::string::npos) rest = rest.substr(scheme + 3);
  size_t end = rest.find_first_of("/?#");
  UrlParts parts;
  parts.host = rest.substr(0, end);
  parts.host = parts.host.substr(0, parts.host.find(':'));
  std::transform(parts.host.begin(), parts.host.end(), parts.host.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (end != std::string::npos && rest[end] == '/')
    parts.path = rest.substr(end, rest.find_first_of("?#", end) - end);
  return parts;
}

// The path a cookie without a Path attribute gets: the URL's path up to its last "/".
std::string DefaultPath(const std::string& urlPath) {
  size_t last = urlPath.rfind('/');
  if (urlPath.empty() || urlPath.front() != '/' || last == 0) return "/";
  return urlPath.substr(0, last);
}

}  // namespace

bool SetCookie(const std::string& url, const std::string& name, const std::string& data) {
  const UrlParts target = SplitUrl(url);
  const std::string& host = target.host;
  std::string cookieName = Trimmed(name);
  if (host.empty() || cookieName.empty() ||
      cookieName.find_first_of("\t\r\n;") != std::string::npos)
    return false;
  CookieParts parts = ParseCookieData(data);
  if (parts.value.find_first_of("\t\r\n") != std::string::npos) return false;
  if (!parts.hasPath) parts.path = DefaultPath(target.path);
  std::string domain = parts.domain;
  if (!domain.empty() && domain.front() == '.') domain.erase(0, 1);
  std::transform(domain.begin(), domain.end(), domain.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // A host may not set cookies for a domain it does not belong to.
  if (!domain.empty() && !detail::DomainMatches(host, domain)) return false;
  bool tail = !domain.empty();
  domain = tail ? "." + domain : host;
  // One line of the cookie file layout: domain, subdomains, path, secure, expiry, name, value.
  std::string line = (parts.httpOnly ? "#HttpOnly_" : "") + domain + "\t" +
                     (tail ? "TRUE" : "FALSE") + "\t" + parts.path + "\t" +
                     (parts.secure ? "TRUE" : "FALSE") + "\t" + std::to_string(parts.expires) +
                     "\t" + cookieName + "\t" + parts.value;
  return CookieStore::Instance().AddNetscapeLine(line);
}

}  // namespace tv::inet
