// Runs a shell command for the tests that check our files with outside tools.
#pragma once

#include <cstdio>
#include <string>

namespace testing_support {

// The command's standard output; empty when it could not be started.
inline std::string RunCommand(const std::string& Command) {
  std::string out;
  if (FILE* f = popen(Command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    pclose(f);
  }
  return out;
}

// Whether the shell finds Tool, for tests that skip without it.
inline bool ToolInstalled(const std::string& Tool) { return !RunCommand("command -v " + Tool).empty(); }

}  // namespace testing_support
