// The reasons and exit statuses of terravane-dl's failures.
#include "cli/failure_text.h"

#include <algorithm>
#include <array>
#include <utility>

#include "cli/messages.h"
#include "platform/codepage.h"

namespace tv::cli {
namespace {

constexpr std::array<std::pair<int, const char*>, 27> kReasons{{
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {304, "Not Modified"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {414, "URI Too Long"},
    {416, "Range Not Satisfiable"},
    {429, "Too Many Requests"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
}};

std::string NetworkText(inet::Failure failure) {
  switch (failure) {
    case inet::Failure::Refused:
      return Tr("the server refused the connection");
    case inet::Failure::Unresolved:
      return Tr("the host name could not be resolved");
    case inet::Failure::TimedOut:
      return Tr("timed out waiting for the server");
    case inet::Failure::Reset:
      return Tr("the connection was reset");
    case inet::Failure::Secure:
      return Tr("the secure connection (TLS) failed");
    case inet::Failure::None:
    case inet::Failure::Other:
      break;
  }
  return Tr("a network error");
}

std::string FileText(files::Error error, const std::string& gbkPath) {
  const std::string path = codepage::GbkToUtf8(gbkPath);
  switch (error) {
    case files::Error::NoSpace:
      return Tr("disk full or file too large: %s", path);
    case files::Error::Denied:
      return Tr("permission denied: %s", path);
    case files::Error::None:
    case files::Error::Other:
      break;
  }
  return Tr("cannot write the file: %s", path);
}

}  // namespace

std::string HttpStatusText(int status, const std::string& reason) {
  std::string text = std::to_string(status);
  if (!reason.empty()) return text + " " + reason;
  const auto known = std::find_if(kReasons.begin(), kReasons.end(),
                                  [status](const auto& row) { return row.first == status; });
  return known == kReasons.end() ? text : text + " " + known->second;
}

std::string CauseText(const FailureCause& cause) {
  switch (cause.kind) {
    case FailureCause::Kind::Http:
      return Tr("the server answered HTTP %s",
                HttpStatusText(cause.httpStatus, codepage::GbkToUtf8(cause.httpReason)));
    case FailureCause::Kind::Network:
      return NetworkText(cause.network);
    case FailureCause::Kind::LocalFile:
      return FileText(cause.fileError, cause.path);
    case FailureCause::Kind::None:
      break;
  }
  return {};
}

int FailureExit(const FailureCause& cause) {
  if (cause.kind == FailureCause::Kind::LocalFile) return kExitLocal;
  if (cause.Permanent()) return kExitRemote;
  return kExitNetwork;
}

int RetryDelaySeconds(int attempt) { return attempt >= 5 ? 30 : 1 << attempt; }

}  // namespace tv::cli
