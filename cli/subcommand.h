// A subcommand of the command line. Each one adds its options and arguments
// to its own part of the parser and then runs with the session; the command
// line (command_line.cpp) holds the one list of them, and shares settings,
// output, progress, signals and exit statuses among them all.
#pragma once

#include <memory>

#include "cli/exit_status.h"
#include "cli/session.h"

namespace CLI {
class App;
}

class Subcommand {
  public:
    virtual ~Subcommand() = default;
    // Adds the options and arguments; the parser fills them before Run.
    virtual void AddOptions(CLI::App& command) = 0;
    // Runs once the whole command line has been read and the settings taken.
    virtual ExitStatus Run(Session& session) = 0;
};

std::unique_ptr<Subcommand> MakeSearchCommand();
std::unique_ptr<Subcommand> MakeDownloadCommand();
std::unique_ptr<Subcommand> MakeListCommand();
