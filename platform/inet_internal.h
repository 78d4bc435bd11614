// What the session, transfer and cookie parts of the HTTP layer share; not for use
// outside platform/.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/inet.h"

namespace tv::inet {

struct Internet::State {
  std::string userAgent;
  std::string httpProxy;   // for plain requests
  std::string httpsProxy;  // for TLS requests
};

struct Connection::State {
  std::shared_ptr<Internet::State> internet;
  std::string host;
  int port = 0;
};

namespace detail {

// libcurl's global set-up, once per process.
void GlobalInit();
// The CA bundle in force: SetCaBundle's, else $TERRAVANE_CA_BUNDLE, else empty.
std::string CaBundle();
// The share holding the process's cookie store, loaded from the cookie file on first use.
CURLSH* CookieShare();

bool StartsWithNoCase(std::string_view text, std::string_view prefix);
// True when `text` holds CR, LF or a zero byte: it cannot go into a header line as it is.
bool BreaksHeaderLine(std::string_view text);
// `text` without leading and trailing blanks and line ends.
std::string Trimmed(std::string_view text);
// The lines of a CRLF (or LF) separated block, without their line ends; empty lines dropped.
std::vector<std::string> HeaderLines(std::string_view block);

}  // namespace detail
}  // namespace tv::inet
