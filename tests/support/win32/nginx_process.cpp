// nginx for the Windows tests under Wine: nginx is a Linux program, and Wine starts a
// Linux program through CreateProcessW like any other; folders are handed to it as the
// Linux paths Wine maps them to. It is stopped with its own "-s stop".
#include "tests/support/nginx_process.h"

#include <windows.h>
#include <winsock2.h>

#include <chrono>
#include <thread>

namespace tv::test::nginx {
namespace {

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

// Under Wine a Linux program gets no Windows process: the start succeeds with no handle.
bool Run(const std::string& commandLine, HANDLE& process) {
  std::wstring cmd(commandLine.begin(), commandLine.end());
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return false;
  if (pi.hThread) CloseHandle(pi.hThread);
  process = pi.hProcess;
  return true;
}

std::string NginxCommand(const std::filesystem::path& dir) {
  const std::string d = ServerPath(dir);
  return "/usr/sbin/nginx -p " + d + "/ -c " + d + "/nginx.conf -e " + d + "/error.log";
}

}  // namespace

bool MakeFolder(std::filesystem::path& dir) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate =
        std::filesystem::path(temp) /
        ("terravane-nginx-" + std::to_string(GetTickCount64()) + "-" + std::to_string(attempt));
    if (CreateDirectoryW(candidate.wstring().c_str(), nullptr)) {
      dir = candidate;
      return true;
    }
  }
  return false;
}

// The Linux path of a Windows one, from Wine's own mapping; empty outside Wine.
std::string ServerPath(const std::filesystem::path& path) {
  using Mapper = char*(CDECL*)(LPCWSTR);
  static auto mapper = reinterpret_cast<Mapper>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
  if (!mapper) return {};
  char* unix = mapper(std::filesystem::absolute(path).wstring().c_str());
  if (!unix) return {};
  std::string out = unix;
  HeapFree(GetProcessHeap(), 0, unix);
  return out;
}

// Ignored unless nginx runs as root.
bool NeedsUserLine() { return true; }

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

bool Accepts(int port) {
  StartWinsock();
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  if (s == INVALID_SOCKET) return false;
  sockaddr_in addr = Loopback(port);
  bool ok = connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  closesocket(s);
  return ok;
}

bool Launch(const std::filesystem::path& dir, intptr_t& process) {
  HANDLE handle = nullptr;
  if (!Run(NginxCommand(dir), handle)) return false;
  process = reinterpret_cast<intptr_t>(handle);
  return true;
}

bool Exited(intptr_t process) {
  return process && WaitForSingleObject(reinterpret_cast<HANDLE>(process), 0) == WAIT_OBJECT_0;
}

// The handle (if any) is all there is to let go of; the "-s stop" of Stop ends the server.
void Release(intptr_t process, bool) {
  if (process) CloseHandle(reinterpret_cast<HANDLE>(process));
}

void Stop(intptr_t, const std::filesystem::path& dir, int port) {
  HANDLE process = nullptr;
  if (Run(NginxCommand(dir) + " -s stop", process) && process) {
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
  }
  for (int i = 0; i < 500 && Accepts(port); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

}  // namespace tv::test::nginx
