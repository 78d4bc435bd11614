// nginx on a free loopback port, serving a folder, for tests against a real server.
// It runs as the current user with its configuration, pid, logs and temporary files in
// a folder of its own, and is stopped by the destructor.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tv::test {

class NginxServer {
 public:
  struct Options {
    std::string limitRate;   // per request: "2m", or a variable set by `http` ("$rate")
    std::string http;        // lines for the http block: a map, a zone
    bool accessLog = false;  // one line per request: "$http_range $status $body_bytes_sent"
  };
  // `limitRate` is nginx's per-connection limit ("2m"); empty for none.
  explicit NginxServer(const std::filesystem::path& root, const std::string& limitRate = {});
  NginxServer(const std::filesystem::path& root, const Options& options);
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  bool running() const { return running_; }
  int port() const { return port_; }
  std::string Url(const std::string& path) const;  // "http://127.0.0.1:port/" + path
  // Why the server did not start (its error log), when it did not.
  const std::string& error() const { return error_; }
  // The access log so far (Options::accessLog); nginx writes a line when a request ends.
  std::string AccessLog() const;

 private:
  bool Start(const std::filesystem::path& root, const Options& options);
  void Stop();

  std::filesystem::path dir_;
  bool running_ = false;
  intptr_t process_ = 0;  // what nginx::Launch gave
  int port_ = 0;
  std::string error_;
};

}  // namespace tv::test
