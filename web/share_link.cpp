// Share-link resolution and the address and carrier lookups, over the page-access
// routine. The services' escaped texts go through our own decoder (web/js_unescape), so
// no answer can run as code.
#include "web/share_link.h"

#include <mutex>
#include <vector>

#include "common/text_routines.h"
#include "web/js_unescape.h"
#include "web/page_access.h"
#include "web/regex_object.h"

namespace tv {

namespace {

// Our own service names; the .test domain never reaches a real service.
constexpr std::string_view kShareLinkMarker = "pan.terravane.test/s/";
constexpr std::string_view kShareLinkHost = "pan.terravane.test";

// Guards Hosts(), which SetServiceHostsForTests may replace while lookups read it.
std::mutex& HostsMutex() {
  static std::mutex mutex;
  return mutex;
}

// Filled with the defaults on first use, as a function-local static.
ShareServiceHosts& Hosts() {
  static ShareServiceHosts hosts = DefaultServiceHosts();
  return hosts;
}

// The search resumes after the inserted text, so a `to` that contains `from` is not replaced
// again.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string Between(std::string_view text, std::string left, std::string right) {
  return TextBetween(text, left, right);
}

std::string Get(const std::string& host, const std::string& pathAndQuery) {
  std::string url = "http://" + host + pathAndQuery;
  return 网页_访问(url, kAccessGet, "");
}

// Empty headers are passed, so the page-access routine adds its defaults and, for a non-empty
// body, the form content type and length.
std::string Post(const std::string& host, const std::string& pathAndQuery,
                 const std::string& body) {
  std::string url = "http://" + host + pathAndQuery;
  std::string headers, responseHeaders;
  return 网页_访问(url, kAccessPost, "", headers, body, "", kConvertNone, responseHeaders);
}

// The host of a direct URL, as the carrier lookup wants it.
std::string DirectUrlHost(const std::string& url) {
  bool secure = url.rfind("https://", 0) == 0;
  return Between(url, secure ? "https://" : "http://", "/");
}

}  // namespace

ShareServiceHosts DefaultServiceHosts() {
  return {"addr.terravane.test", "geo.terravane.test", "resolve.terravane.test",
          "api.pan.terravane.test"};
}

// Returns a copy taken under the lock, so a caller keeps one consistent set even if the hosts are
// swapped afterwards.
ShareServiceHosts CurrentServiceHosts() {
  std::lock_guard lock(HostsMutex());
  return Hosts();
}

void SetServiceHostsForTests(const ShareServiceHosts& hosts) {
  std::lock_guard lock(HostsMutex());
  Hosts() = hosts;
}

std::string_view ShareLinkMarker() { return kShareLinkMarker; }
std::string_view ShareLinkHost() { return kShareLinkHost; }
// Looks for the marker anywhere in the text, whereas ResolveShareLink only looks for the host.
bool IsShareLink(std::string_view link) { return link.find(kShareLinkMarker) != std::string::npos; }

std::string FileExtension(const std::string& fileName) {
  RegexObject regex;
  // Gives group 1 of the first match: the final dot and the up to five characters that end the
  // name.
  regex.Create(".*?(\\.[7z|a-zA-Z]{1,5}$)", fileName);
  return regex.SubMatch(1, 1);
}

std::string LookupPublicAddress(std::string& city) {
  std::string answer = Get(CurrentServiceHosts().publicAddress, "/cityjson?ie=gb2312");
  // The markers are matched as they stand; the city goes out through the parameter and the address
  // is returned.
  city = Between(answer, "cname#引号: #引号", "#引号}");
  return Between(answer, "cip#引号: #引号", "#引号");
}

CarrierClass LookupCarrier(const std::string& address, std::string* carrierName,
                           std::string* location) {
  std::string answer =
      Get(CurrentServiceHosts().geolocation, "/iplookup/iplookup.php?format=js&ip=" + address);
  std::string decoded = UnescapeJs(answer);
  // The out-parameters are optional; a null pointer skips that extraction.
  if (carrierName != nullptr) *carrierName = Between(decoded, "isp#引号:#引号", "\"");
  if (location != nullptr) {
    *location = Between(decoded, "country#引号:#引号", "\"") +
                Between(decoded, "province#引号:#引号", "\"") +
                Between(decoded, "city#引号:#引号", "\"");
  }
  // Telecom only when "电信" occurs anywhere in the decoded answer; an empty or failed answer counts
  // as other.
  return FindText(decoded, "电信") != 0 ? kCarrierTelecom : kCarrierOther;
}

namespace {

// The flat JSON object of the link API as a form body: {"a":"1","b":2} gives a=1&b=2.
std::string AsFormBody(const std::string& json) {
  if (json.size() < 3) return {};
  // Example {"a":"1","b":2}: dropping the leading {" and the closing } leaves a":"1","b":2; the
  // three replacements then give a=1","b":2, a=1&b":2 and finally a=1&b=2.
  std::string form = json.substr(2, json.size() - 3);
  form = ReplaceAll(form, "\":\"", "=");
  form = ReplaceAll(form, "\",\"", "&");
  return ReplaceAll(form, "\":", "=");
}

// Picks the candidate on `cls` (else the last one) and files both URLs into `info`.
std::string ChooseUrl(const std::vector<std::string>& urls, CarrierClass cls, ShareFileInfo& info) {
  const size_t count = urls.size();
  for (size_t i = 0; i < count; ++i) {
    const std::string& candidate = urls[i];
    // The partner URL is the first one, or the second when the candidate is itself the first: with
    // [A,B,C], A pairs with B, and both B and C pair with A.
    const size_t otherAt = i > 0 ? 0 : 1;
    std::string other = otherAt < count ? urls[otherAt] : "";
    // One carrier lookup request per candidate, in order, until one matches `cls`.
    CarrierClass c = LookupCarrier(DirectUrlHost(candidate));
    if (c == cls) {
      info.telecomUrl = cls == kCarrierTelecom ? candidate : other;
      info.otherUrl = cls == kCarrierTelecom ? other : candidate;
      return candidate;
    }
    // When no candidate matched, the last one is returned and filed as the telecom URL whatever
    // the class.
    if (i + 1 == count) {
      info.telecomUrl = candidate;
      info.otherUrl = other;
      return candidate;
    }
  }
  // Reached only for an empty list; FetchShareFileInfo checks for that before calling.
  return {};
}

}  // namespace

ShareAnswer ParseShareAnswer(std::string answer) {
  // The answer escapes slashes as "\/"; they are undone first so that the captured URLs come out
  // plain.
  answer = ReplaceAll(answer, "\\/", "/");
  ShareAnswer parsed;
  RegexObject urls;
  urls.Create("{\"Url\":\"(.*?)\"", answer);
  for (int i = 1; i <= urls.Count(); ++i) parsed.urls.push_back(urls.SubMatch(i, 1));
  RegexObject facts;
  facts.Create("\"FileSize\":\"(.*?)\",\"FileName\":\"(.*?)\",\"Sha1\":\"(.*?)\"", answer);
  // The size, name and sha1 are taken only when there is exactly one such match; only the name is
  // unescaped.
  if (facts.Count() == 1) {
    parsed.hasFacts = true;
    parsed.size = facts.SubMatch(1, 1);
    parsed.name = UnescapeJs(facts.SubMatch(1, 2));
    parsed.sha1 = facts.SubMatch(1, 3);
  }
  return parsed;
}

std::string FetchShareFileInfo(CarrierClass cls, const std::string& pickCode, ShareFileInfo& info) {
  // One snapshot, so all three requests go to the same set of hosts.
  const ShareServiceHosts hosts = CurrentServiceHosts();
  // The chain runs in three steps: a GET with the pick code gives a ticket, the ticket posted to
  // the link API gives a signed JSON object, and that object posted as a form gives the answer
  // with the URLs.
  std::string ticket = Get(hosts.resolver, "/ed/index.php?pick_code=" + pickCode +
                                               "&client_version=2.0&file_answer=&ct=0");
  std::string signedObject = Post(hosts.linkApi, "/default/index.php", ticket);
  const ShareAnswer answer =
      ParseShareAnswer(Post(hosts.resolver, "/ed/index.php?ct=1", AsFormBody(signedObject)));
  // With no URLs, `info` is left as it was and an empty text is returned.
  if (answer.urls.empty()) return {};
  std::string chosen = ChooseUrl(answer.urls, cls, info);
  if (answer.hasFacts) {
    info.size = answer.size;
    info.name = answer.name;
    info.sha1 = answer.sha1;
  }
  return chosen;
}

std::string ResolveShareLink(const std::string& linkOrCode, CarrierClass cls, std::string& fileName,
                             std::string& extension) {
  std::string code = linkOrCode;
  if (linkOrCode.find(kShareLinkHost) != std::string::npos) {
    // Example: ".../s/ab#cd" gives "ab#cd", and removing its first "#" leaves the code "abcd".
    code = TextAfterLast(linkOrCode, "/");
    size_t hash = code.find('#');
    if (hash != std::string::npos) code.erase(hash, 1);
  }
  // Class 0 is taken as telecom.
  if (cls == 0) cls = kCarrierTelecom;
  ShareFileInfo info;
  std::string url = FetchShareFileInfo(cls, code, info);
  // https mirrors are as good as plain ones: they are fetched over TLS.
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return "-1";
  // A line break would carry the rest of the answer into the download's request headers.
  if (url.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) return "-1";
  // Empty when the answer carried no file facts, and the extension is then looked up on an empty
  // name.
  fileName = info.name;
  extension = FileExtension(info.name);
  return url;
}

}  // namespace tv
