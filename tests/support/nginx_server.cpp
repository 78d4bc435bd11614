// Starting and stopping a private nginx: its configuration and the wait for it to serve.
#include "tests/support/nginx_server.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/nginx_process.h"

namespace tv::test {
namespace {

// Builds the whole nginx.conf as text; `d` and `root` must already be in the form nginx reads, as
// ServerPath gives them. The pid file, the logs and every temp path go under `d`, so the server
// writes nothing outside its own folder.
std::string Config(const std::string& d, const std::string& root, int port,
                   const NginxServer::Options& options) {
  const std::string& limitRate = options.limitRate;
  std::ostringstream c;
  c << "daemon off;\nworker_processes 1;\npid " << d << "/nginx.pid;\nerror_log " << d
    << "/error.log;\n";
  if (nginx::NeedsUserLine()) c << "user root root;\n";
  c << "events { worker_connections 256; }\nhttp {\n  sendfile on;\n";
  if (options.accessLog) {
    c << "  log_format ranges '$http_range $status $body_bytes_sent';\n  access_log " << d
      << "/access.log ranges;\n";
  } else {
    c << "  access_log off;\n";
  }
  // `options.http` is pasted unchanged into the http block ahead of the server block, so a map or
  // zone declared there exists by the time limit_rate names its variable.
  c << options.http << "\n";
  for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
    c << "  " << temp << "_temp_path " << d << "/" << temp << ";\n";
  }
  c << "  default_type application/octet-stream;\n  server {\n    listen 127.0.0.1:" << port
    << ";\n    root " << root << ";\n";
  if (!limitRate.empty()) c << "    limit_rate " << limitRate << ";\n";
  c << "  }\n}\n";
  return c.str();
}

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

NginxServer::NginxServer(const std::filesystem::path& root, const std::string& limitRate)
    : NginxServer(root, Options{limitRate, {}, false}) {}

NginxServer::NginxServer(const std::filesystem::path& root, const Options& options) {
  if (!nginx::MakeFolder(dir_)) {
    error_ = "no temporary folder";
    return;
  }
  if (nginx::ServerPath(dir_).empty()) {
    error_ = "nginx cannot see the folder (on Windows it runs only under Wine)";
    return;
  }
  // Each try takes a new port from FreePort, so a port lost to another process before nginx binds
  // it costs one attempt. After five failures running() stays false and error_ holds the last
  // reason.
  for (int attempt = 0; attempt < 5 && !running(); ++attempt)
    Start(std::filesystem::absolute(root), options);
}

// Stopped before the folder is removed, because stopping uses the pid and configuration kept
// inside it. The error_code form keeps a failed removal from throwing out of the destructor.
NginxServer::~NginxServer() {
  Stop();
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

std::string NginxServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

std::string NginxServer::AccessLog() const { return ReadAll(dir_ / "access.log"); }

bool NginxServer::Start(const std::filesystem::path& root, const Options& options) {
  const int port = nginx::FreePort();
  std::ofstream(dir_ / "nginx.conf")
      << Config(nginx::ServerPath(dir_), nginx::ServerPath(root), port, options);
  intptr_t process = 0;
  if (!nginx::Launch(dir_, process)) {
    error_ = "nginx could not be started";
    return false;
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool exited = false;
  while (!exited && std::chrono::steady_clock::now() < until) {
    exited = nginx::Exited(process);  // it gave up (port taken, bad config)
    // Exited is tested before the port, so a port answered by some other process after this nginx
    // died does not count as a start.
    if (!exited && nginx::Accepts(port)) {
      // A serving process is only let go of here; it keeps running until Stop.
      nginx::Release(process, true);
      process_ = process;
      running_ = true;
      port_ = port;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Gone, or not serving within ten seconds: Release ends it if it still runs, and its error log
  // becomes the reason.
  nginx::Release(process, false);
  error_ = ReadAll(dir_ / "error.log");
  return false;
}

void NginxServer::Stop() {
  if (!running()) return;
  nginx::Stop(process_, dir_, port_);
  running_ = false;
}

}  // namespace tv::test
