// Helpers of the tests that work on real folders and archives: shell commands (peer ZIP
// tools, Python), a folder's whole content, incompressible bytes.
#pragma once

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace tv::test {

inline std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// A path from UTF-8 text and back. A plain std::string names a path byte for byte, which
// on Windows is neither UTF-8 nor the code page, so non-ASCII names go through these.
inline std::filesystem::path U8Path(const std::string& utf8) {
  return std::u8string(utf8.begin(), utf8.end());
}
inline std::string U8Text(const std::filesystem::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

// Runs a shell command; its exit status, with its standard output in `output`.
inline int RunCommand(const std::string& command, std::string* output = nullptr) {
#ifdef _WIN32
  FILE* pipe = _popen((command + " 2>&1").c_str(), "r");
#else
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
#endif
  if (!pipe) return -1;
  std::string text;
  char chunk[4096];
  for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) text.append(chunk, n);
  if (output) *output = text;
#ifdef _WIN32
  return _pclose(pipe);
#else
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

// Debian's interpreter when present: a version manager's shim in PATH costs a second a call.
inline std::string Python() {
  return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

inline std::string Quote(const std::filesystem::path& path) { return "'" + U8Text(path) + "'"; }

// Every file and folder below `root`: relative path -> content ("/" for folders).
inline std::map<std::string, std::string> TreeOf(const std::filesystem::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string relative = U8Text(entry.path().lexically_relative(root));
    if (entry.is_directory()) {
      tree[relative] = "/";
    } else {
      std::ifstream in(entry.path(), std::ios::binary);
      tree[relative] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return tree;
}

// Bytes that deflate cannot shrink, so sizes stay what the test asks for.
inline std::string NoiseBytes(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 16);
  }
  return bytes;
}

}  // namespace tv::test
