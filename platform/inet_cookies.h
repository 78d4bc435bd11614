// The cookie store shared by the whole process and kept per user in
// $XDG_DATA_HOME/terravane/cookies.txt (else ~/.local/share/terravane/). Cookies from
// responses and from SetCookie follow the same rules: a cookie belongs to the host that
// set it (or to a domain that host is part of) and to a path, and one of the same name,
// domain and path replaces it.
#pragma once

#include <string>

namespace tv::inet {

// Stores a cookie for `url` ("http://host"); `data` is the value with its attributes,
// as after the "=" of a Set-Cookie line. Later requests to that host carry it. Without a
// path attribute the cookie's path is the URL's up to its last "/". False, and nothing
// stored, for a `domain=` the URL's host does not belong to, or a name or value that
// cannot be stored.
bool SetCookie(const std::string& url, const std::string& name, const std::string& data);

// The per-user cookie file: $XDG_DATA_HOME/terravane/cookies.txt, else
// ~/.local/share/terravane/cookies.txt. Read once, on the first use of the store; cookies
// without an expiry date (session cookies) are not taken over from an earlier process.
std::string CookieFilePath();
// Writes the store to the cookie file now (it is also written after every response
// that set a cookie and after SetCookie), readable by its user only (0600, in a 0700
// folder). False when the file cannot be written.
bool FlushCookies();

}  // namespace tv::inet
