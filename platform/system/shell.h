// The shell's "open" verb: hands a web address or a file to the desktop's opener.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

// Starts the desktop opener on Target, detached from this process. Target reaches the
// opener as one argument, never through a shell. True when the opener could be started
// (not whether it then found an application). A name starting with '-' is passed as
// "./name" so the opener does not read it as an option.
bool ShellOpen(const std::string& Target);

// Starts a program given as argv, detached; true when it could be started.
using TShellLauncher = std::function<bool(const std::vector<std::string>& Argv)>;
// Replaces the launcher ShellOpen uses; an empty function restores the real one.
void SetShellLauncherForTesting(TShellLauncher Launcher);
// The real launcher: looks Argv[0] up in PATH and runs it in a new session, reparented
// away from this process so it leaves no zombie.
bool LaunchDetached(const std::vector<std::string>& Argv);

}  // namespace platform
