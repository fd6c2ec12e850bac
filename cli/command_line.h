// The program's entry: with a subcommand it runs on the command line, with no
// window object and no display; with none it opens the window. Either way the
// settings file is read first, once.
#pragma once

#include <functional>
#include <vector>

#include "cli/session.h"
#include "site/settings.h"

// Opens the window with the settings and the problems found in them; its
// exit status.
using OpenWindow =
    std::function<int(const Settings& settings, const std::vector<SettingsProblem>& problems)>;

// Reads the arguments and runs the subcommand they name, or openWindow.
// The exit status: see ExitStatus, and 128 + the signal that stopped a run.
int RunProgram(int argc, const char* const* argv, Terminal terminal, const OpenWindow& openWindow);

// RunProgram on the process's standard output and standard error.
int RunProgram(int argc, const char* const* argv, const OpenWindow& openWindow);
