// What the session, transfer and cookie parts of the HTTP layer share; not for use
// outside platform/.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/header_text.h"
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

}  // namespace detail
}  // namespace tv::inet
