// For tests that measure what one operation costs a process (its peak memory): the operation
// runs in a test of its own, started in a new process of this program. The new process is this
// program started again (posix_spawn of /proc/self/exe), never a fork: the program has threads,
// and a forked copy could wait for ever on a lock one of them held.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace testing_support {

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 when absent.
inline int64_t ProcessStatusKB(const char* Key) {
  std::ifstream f("/proc/self/status");
  std::string line;
  const std::string key = std::string(Key) + ":";
  while (std::getline(f, line))
    if (line.rfind(key, 0) == 0) return std::stoll(line.substr(key.size()));
  return -1;
}

// Whether the peak resident memory (VmHWM) can be reset here.
inline bool PeakMemoryResettable() { return access("/proc/self/clear_refs", W_OK) == 0; }

// Resets the peak resident memory to the present size; False when it cannot.
inline bool ResetPeakMemory() {
  FILE* clear = std::fopen("/proc/self/clear_refs", "w");
  if (!clear) return false;
  std::fputs("5", clear);
  return std::fclose(clear) == 0;
}

// Runs Test (a DISABLED_ test of this program that reads what to do from its environment) in a
// process of its own, with this process's environment (but GoogleTest's: the child runs its one
// test whole) and the NAME=value entries of Extra; True when it ran and passed.
inline bool RunTestInChild(const std::string& Test, const std::vector<std::string>& Extra) {
  auto given = [&](const std::string& v) {
    for (const std::string& x : Extra)
      if (v.substr(0, v.find('=') + 1) == x.substr(0, x.find('=') + 1)) return true;
    return false;
  };
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.rfind("GTEST_", 0) != 0 && !given(v)) env.push_back(v);
  }
  env.insert(env.end(), Extra.begin(), Extra.end());
  std::vector<char*> envp;
  for (auto& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe", filter = "--gtest_filter=" + Test, disabled = "--gtest_also_run_disabled_tests";
  char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace testing_support
