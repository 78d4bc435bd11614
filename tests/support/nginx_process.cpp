// nginx as a child process of the test on Linux.
#include "tests/support/nginx_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tv::test::nginx {
namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  return addr;
}

}  // namespace

// mkdtemp replaces the trailing XXXXXX in place, so the pattern buffer itself becomes the new
// folder's path.
bool MakeFolder(std::filesystem::path& dir) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "terravane-nginx-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return false;
  dir = pattern;
  return true;
}

std::string ServerPath(const std::filesystem::path& path) {
  return std::filesystem::absolute(path).string();
}

bool NeedsUserLine() { return geteuid() == 0; }

// Binding port 0 makes the kernel pick a free port, read back with getsockname; the socket is
// closed again, and 0 means failure.
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in addr = Loopback(0);
  socklen_t len = sizeof addr;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  close(fd);
  return port;
}

// A successful TCP connect to loopback means something is listening on that port.
bool Accepts(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in addr = Loopback(port);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

bool Launch(const std::filesystem::path& dir, intptr_t& process) {
  const std::string prefix = dir.string() + "/", conf = (dir / "nginx.conf").string(),
                    log = (dir / "error.log").string();
  const pid_t pid = fork();
  if (pid < 0) return false;
  // The child looks nginx up in PATH; if exec fails it leaves with status 127 through _exit, which
  // skips the atexit handlers and stdio buffers copied from the parent.
  if (pid == 0) {
    execlp("nginx", "nginx", "-p", prefix.c_str(), "-c", conf.c_str(), "-e", log.c_str(), nullptr);
    _exit(127);
  }
  process = pid;
  return true;
}

bool Exited(intptr_t process) {
  int status = 0;
  // WNOHANG makes this a non-blocking poll; a true result has also reaped the child, so its pid
  // must not be waited on again.
  return waitpid(static_cast<pid_t>(process), &status, WNOHANG) == process;
}

void Release(intptr_t process, bool serving) {
  const pid_t pid = static_cast<pid_t>(process);
  // Still a child of ours (not reaped by Exited): end it.
  if (!serving && waitpid(pid, nullptr, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

void Stop(intptr_t process, const std::filesystem::path&, int) {
  const pid_t pid = static_cast<pid_t>(process);
  // SIGTERM asks nginx to quit, and the blocking waitpid reaps it, so Stop returns only once the
  // process is gone.
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

}  // namespace tv::test::nginx
