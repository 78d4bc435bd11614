// What NginxServer asks of the system: a private folder, loopback ports, and starting and
// stopping nginx (a Linux program, also when the tests run under Wine).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tv::test::nginx {

// A new, empty temporary folder; false when none could be made.
bool MakeFolder(std::filesystem::path& dir);
// `path` as nginx names it; empty when that cannot be told.
std::string ServerPath(const std::filesystem::path& path);
// Whether the configuration must name the user the workers run as (nginx run by root
// would otherwise drop them to nobody).
bool NeedsUserLine();
// A port that was free a moment ago; nginx may still lose it to another process, in
// which case the start is retried.
int FreePort();
bool Accepts(int port);

// Starts nginx on the configuration "nginx.conf" of `dir`, setting the process to watch;
// false when it could not be started.
bool Launch(const std::filesystem::path& dir, intptr_t& process);
bool Exited(intptr_t process);
// Lets go of a launched process; one that is not serving is ended first if it still runs.
void Release(intptr_t process, bool serving);
// Stops a serving nginx and waits until its port is closed.
void Stop(intptr_t process, const std::filesystem::path& dir, int port);

}  // namespace tv::test::nginx
