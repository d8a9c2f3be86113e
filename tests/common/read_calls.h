// How many read system calls the calling thread has made, for checks that a reader takes its
// bytes in blocks rather than one call a byte.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace testing_support {

// Read system calls this thread made so far (syscr of /proc/thread-self/io); -1 where the
// system does not count them.
inline int64_t ThreadReadCalls() {
  FILE* f = std::fopen("/proc/thread-self/io", "r");
  if (!f) return -1;
  char line[128];
  int64_t n = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "syscr:", 6) == 0) n = std::strtoll(line + 6, nullptr, 10);
  std::fclose(f);
  return n;
}

}  // namespace testing_support
