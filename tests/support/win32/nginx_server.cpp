// nginx for the Windows tests under Wine: nginx is a Linux program, and Wine starts a
// Linux program through CreateProcessW like any other; folders are handed to it as the
// Linux paths Wine maps them to. It is stopped with its own "-s stop".
#include "tests/support/nginx_server.h"

#include <windows.h>
#include <winsock2.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace tv::test {
namespace {

// WSAStartup runs once, on first use, through the static's initializer; every socket helper below
// calls this first.
void StartWinsock() {
  static bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
}

sockaddr_in Loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<u_short>(port));
  return addr;
}

// Binding to port 0 lets the system choose a free port, which getsockname reads back. The socket
// is closed so nginx can bind the port; 0 comes back when no socket could be bound.
int FreePort() {
  StartWinsock();
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  if (s == INVALID_SOCKET) return 0;
  sockaddr_in addr = Loopback(0);
  int len = sizeof addr;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  closesocket(s);
  return port;
}

// A completed connect means something listens on the port, not necessarily this nginx.
bool Accepts(int port) {
  StartWinsock();
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  if (s == INVALID_SOCKET) return false;
  sockaddr_in addr = Loopback(port);
  bool ok = connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  closesocket(s);
  return ok;
}

// The Linux path of a Windows one, from Wine's own mapping.
std::string UnixPath(const std::filesystem::path& path) {
  using Mapper = char*(CDECL*)(LPCWSTR);
  // Looked up once. The function is Wine's own, so outside Wine the pointer is null and every path
  // maps to empty.
  static auto mapper = reinterpret_cast<Mapper>(
      GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name"));
  if (!mapper) return {};
  char* unix = mapper(std::filesystem::absolute(path).wstring().c_str());
  if (!unix) return {};
  std::string out = unix;
  // The mapped string is copied before its buffer goes back to the process heap.
  HeapFree(GetProcessHeap(), 0, unix);
  return out;
}

// Writes nginx.conf with every file nginx creates under `d`, the Linux form of the private folder;
// `root` is a Linux path as well.
std::string Config(const std::string& d, const std::string& root, int port,
                   const std::string& limitRate) {
  std::ostringstream c;
  c << "daemon off;\nworker_processes 1;\npid " << d << "/nginx.pid;\nerror_log " << d
    << "/error.log;\n";
  // Ignored unless nginx runs as root, where workers would otherwise drop to nobody.
  c << "user root root;\n";
  c << "events { worker_connections 256; }\nhttp {\n  access_log off;\n  sendfile on;\n";
  for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
    c << "  " << temp << "_temp_path " << d << "/" << temp << ";\n";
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

// Each byte widens to one wide character, so the command is expected to be plain ASCII. The thread
// handle is closed at once, and the caller owns the process handle.
bool Run(const std::string& commandLine, HANDLE* process) {
  std::wstring cmd(commandLine.begin(), commandLine.end());
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return false;
  CloseHandle(pi.hThread);
  *process = pi.hProcess;
  return true;
}

// -p, -c and -e point nginx's prefix, configuration and error log at the Linux form of the folder,
// so the start and the later "-s stop" read the same configuration.
std::string NginxCommand(const std::filesystem::path& dir) {
  const std::string d = UnixPath(dir);
  return "/usr/sbin/nginx -p " + d + "/ -c " + d + "/nginx.conf -e " + d + "/error.log";
}

}  // namespace

// Folder names combine the tick count with the attempt number, so a clash with an existing folder
// moves on to the next name. The loop ends at the first folder created.
NginxServer::NginxServer(const std::filesystem::path& root, const std::string& limitRate) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  for (int attempt = 0; attempt < 100 && dir_.empty(); ++attempt) {
    auto candidate =
        std::filesystem::path(temp) /
        ("terravane-nginx-" + std::to_string(GetTickCount64()) + "-" + std::to_string(attempt));
    if (CreateDirectoryW(candidate.wstring().c_str(), nullptr)) dir_ = candidate;
  }
  if (dir_.empty()) {
    error_ = "no temporary folder";
    return;
  }
  if (UnixPath(dir_).empty()) {
    error_ = "not running under Wine: nginx cannot be started";
    return;
  }
  // Up to five starts, each on a fresh port, until one serves.
  for (int attempt = 0; attempt < 5 && !running(); ++attempt) Start(root, limitRate);
}

NginxServer::~NginxServer() {
  Stop();
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

std::string NginxServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

bool NginxServer::Start(const std::filesystem::path& root, const std::string& limitRate) {
  const int port = FreePort();
  // The served folder also goes through UnixPath, so nginx is given the name it can see.
  std::ofstream(dir_ / "nginx.conf") << Config(UnixPath(dir_), UnixPath(root), port, limitRate);
  HANDLE process = nullptr;
  if (!Run(NginxCommand(dir_), &process)) {
    error_ = "nginx could not be started";
    return false;
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool exited = false;
  while (!exited && std::chrono::steady_clock::now() < until) {
    exited = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;  // port taken, bad config
    if (!exited && Accepts(port)) {
      // Once nginx serves, the handle is no longer needed. pid_ set to 1 is what Stop reads as
      // running.
      CloseHandle(process);
      pid_ = 1;
      port_ = port;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Reached when nginx exited or did not accept within ten seconds. Its error log becomes the
  // reason, and the next attempt overwrites it.
  CloseHandle(process);
  error_ = ReadAll(dir_ / "error.log");
  return false;
}

void NginxServer::Stop() {
  if (pid_ <= 0) return;
  HANDLE process = nullptr;
  // A second nginx with the same prefix and configuration sends the stop, and is given up to 10 s.
  // The port is then polled every 20 ms, at most 500 times (10 s), until the server has closed it.
  if (Run(NginxCommand(dir_) + " -s stop", &process)) {
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
  }
  for (int i = 0; i < 500 && Accepts(port_); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Negative, so a second Stop, such as the destructor's, returns at once.
  pid_ = -1;
}

}  // namespace tv::test
