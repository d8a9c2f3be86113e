// Ours against a peer in one run: the two run alternately, round after round, so that a
// busy machine slows both alike, and the medians are compared. Peak memory is read from
// child processes that each do one piece of work and exit. Every comparison prints one
// "peer-row" line; scripts/bench.sh gathers them into the table at the end of its run.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace peer_compare {

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Rounds of a comparison: RAVELT_BENCH_ROUNDS, or Default.
inline int Rounds(int Default) {
  const char* e = std::getenv("RAVELT_BENCH_ROUNDS");
  const int n = e ? std::atoi(e) : 0;
  return n > 0 ? n : Default;
}

struct TMedians {
  double Ours = 0, Peer = 0;
  double Ratio() const { return Peer > 0 ? Ours / Peer : 0; }
};

// Seconds of Ours and of Peer, each run once per round; which one goes first alternates.
template <class FOurs, class FPeer>
TMedians TimeAlternately(int Rounds, FOurs Ours, FPeer Peer) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> O, P;
  auto Time = [](auto& Fn) {
    const auto t0 = Clock::now();
    Fn();
    return std::chrono::duration<double>(Clock::now() - t0).count();
  };
  for (int r = 0; r < Rounds; ++r) {
    if (r % 2) {
      P.push_back(Time(Peer));
      O.push_back(Time(Ours));
    } else {
      O.push_back(Time(Ours));
      P.push_back(Time(Peer));
    }
  }
  return {Median(O), Median(P)};
}

// The peak resident memory of this process so far, in KiB (VmHWM), or -1.
inline long OwnPeakKiB() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char Line[256];
  long Kib = -1;
  while (std::fgets(Line, sizeof Line, f))
    if (std::strncmp(Line, "VmHWM:", 6) == 0) Kib = std::strtol(Line + 6, nullptr, 10);
  std::fclose(f);
  return Kib;
}

// The peak resident memory in KiB of this program run again with Args (Args[0] is
// ignored), which must end by printing OwnPeakKiB() as its last line; -1 when it could not
// run or failed. The child reports its own peak: the one the system keeps for a child
// started from a process this size would include the parent's.
inline long PeakKiBOfChild(const std::vector<std::string>& Args) {
  std::vector<char*> Argv;
  for (const std::string& a : Args) Argv.push_back(const_cast<char*>(a.c_str()));
  Argv.push_back(nullptr);
  int Pipe[2];
  if (pipe(Pipe) != 0) return -1;
  posix_spawn_file_actions_t Fa;
  posix_spawn_file_actions_init(&Fa);
  posix_spawn_file_actions_adddup2(&Fa, Pipe[1], 1);
  posix_spawn_file_actions_addclose(&Fa, Pipe[0]);
  pid_t Pid;
  const bool Started = posix_spawn(&Pid, "/proc/self/exe", &Fa, nullptr, Argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&Fa);
  close(Pipe[1]);
  std::string Out;
  char Buf[256];
  for (ssize_t n; Started && (n = read(Pipe[0], Buf, sizeof Buf)) > 0;) Out.append(Buf, static_cast<size_t>(n));
  close(Pipe[0]);
  int Status = 0;
  if (!Started || waitpid(Pid, &Status, 0) != Pid || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0) return -1;
  const size_t Last = Out.find_last_of('\n', Out.size() >= 2 ? Out.size() - 2 : 0);
  return std::strtol(Out.c_str() + (Last == std::string::npos ? 0 : Last + 1), nullptr, 10);
}

// One line of the table: ours, the peer's, their ratio and the target the ratio must meet.
inline void PrintRow(const std::string& Task, double Ours, double Peer, const char* Unit, double Target) {
  const double Ratio = Peer > 0 ? Ours / Peer : 0;
  std::printf("peer-row | %s | %.2f %s | %.2f %s | %.2f | <= %.2f | %s |\n", Task.c_str(), Ours, Unit, Peer, Unit,
              Ratio, Target, Ratio <= Target ? "met" : "NOT met");
  std::fflush(stdout);
}

}  // namespace peer_compare
