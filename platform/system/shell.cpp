/*
 * Starts programs detached from this process by forking twice, and opens a target by passing it to
 * xdg-open. ShellOpen uses the launcher held in a mutex-guarded slot, or LaunchDetached when the
 * slot is empty. LaunchDetached waits for the short-lived middle process and for the outcome of
 * the exec, not for the program to end.
 */
#include "platform/system/shell.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

struct TLauncherSlot {
  std::mutex Mutex;
  TShellLauncher Launcher;
};

// Never deleted, so the slot stays usable while static objects are destroyed at exit.
TLauncherSlot& Slot() {
  static TLauncherSlot* slot = new TLauncherSlot;
  return *slot;
}

std::string FindInPath(const std::string& Name) {
  if (Name.find('/') != std::string::npos) return ::access(Name.c_str(), X_OK) == 0 ? Name : std::string();
  const char* env = std::getenv("PATH");
  const std::string path = env && *env ? env : "/usr/local/bin:/usr/bin:/bin";
  size_t pos = 0;
  // The "<=" lets a trailing colon count as an empty entry: for "/bin:" pos reaches 5, the size,
  // and "." is tried last.
  while (pos <= path.size()) {
    size_t end = path.find(':', pos);
    if (end == std::string::npos) end = path.size();
    // An empty entry means the current folder.
    const std::string full = (end > pos ? path.substr(pos, end - pos) : std::string(".")) + "/" + Name;
    pos = end + 1;
    struct stat st {};
    // Folders can pass the X_OK test too, so the file type is checked as well.
    if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(full.c_str(), X_OK) == 0) return full;
  }
  return {};
}

}  // namespace

bool LaunchDetached(const std::vector<std::string>& Argv) {
  if (Argv.empty()) return false;
  const std::string program = FindInPath(Argv[0]);
  if (program.empty()) return false;
  // Everything the children need is prepared here: after fork only async-signal-safe calls.
  std::vector<char*> argv;
  for (const std::string& a : Argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // The grandchild reports a failed exec through this pipe; a successful exec closes it.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return false;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return false;
  }
  if (child == 0) {
    ::close(report[0]);
    ::setsid();
    // The middle process exits at once, which lets the parent reap it quickly and leaves the
    // grandchild to be adopted.
    const pid_t grandchild = ::fork();
    if (grandchild == 0) {
      const int devnull = ::open("/dev/null", O_RDWR);
      if (devnull >= 0) ::dup2(devnull, STDIN_FILENO);
      ::execv(program.c_str(), argv.data());
      // Saved first, because write may change errno.
      const int err = errno;
      (void)!::write(report[1], &err, sizeof err);
      ::_exit(127);
    }
    ::_exit(grandchild < 0 ? 1 : 0);
  }
  ::close(report[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int err = 0;
  ssize_t n;
  // Blocks until the exec has succeeded or failed. End of file can only arrive because the parent
  // closed its own write end above.
  while ((n = ::read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  // Zero bytes read means the exec closed the pipe. A failed second fork also leaves the pipe
  // empty, so the exit status must be checked too.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
}

void SetShellLauncherForTesting(TShellLauncher Launcher) {
  std::lock_guard<std::mutex> lock(Slot().Mutex);
  Slot().Launcher = std::move(Launcher);
}

bool ShellOpen(const std::string& Target) {
  if (Target.empty()) return false;
  TShellLauncher launcher;
  {
    std::lock_guard<std::mutex> lock(Slot().Mutex);
    // Copied so that the launcher runs without the lock and may itself replace the launcher.
    launcher = Slot().Launcher;
  }
  // The opener would take a leading '-' for an option of its own.
  const std::string arg = Target[0] == '-' ? "./" + Target : Target;
  const std::vector<std::string> argv = {"xdg-open", arg};
  return launcher ? launcher(argv) : LaunchDetached(argv);
}

}  // namespace platform
