// The command line: global options, the list of subcommands, the settings,
// and the exit status. The parser is CLI11: subcommands with options of their
// own, help for each, checks on values; Qt is never needed here.
#include "cli/command_line.h"

#include <unistd.h>

#include <array>
#include <clocale>
#include <iostream>

#include "cli/options.h"
#include "cli/subcommand.h"
#include "text/codec.h"

namespace {

// Every subcommand, in the order the help lists them. A new one is one line here.
struct Registration {
    const char* name;
    const char* summary;
    std::unique_ptr<Subcommand> (*make)();
};
constexpr std::array<Registration, 3> Registered{{
    {"search", "Find books by name, by id or by category; one line per book on standard output",
     MakeSearchCommand},
    {"download", "Download books by id into the books folder", MakeDownloadCommand},
    {"list", "List the book folders in the books folder", MakeListCommand},
}};

constexpr const char* Footer =
    R"(Settings file: $XDG_CONFIG_HOME/novel-downloader/settings.ini (else
~/.config/novel-downloader/settings.ini), lines "key = value" with the keys
book-host, search-host, site-name, pause-ms and books-folder.

Exit status: 0 every book whole; 1 a usage or settings error; 2 a book (or a
search) the site gave nothing for; 3 some chapters missing; 130 stopped by
SIGINT, 143 by SIGTERM.

With no subcommand the window opens. See novel-downloader(1).)";

struct GlobalOptions {
    std::string config;
    std::vector<std::string> assignments;
    bool quiet = false;
};

void AddGlobalOptions(CLI::App& app, GlobalOptions& options) {
    app.set_version_flag("--version", "novel-downloader " NOVEL_VERSION);
    app.add_option("--config", options.config, "Read the settings from FILE instead")
        ->type_name("FILE");
    app.add_option("--set", options.assignments, "Override one setting for this run (repeatable)")
        ->type_name("KEY=VALUE")
        ->allow_extra_args(false);
    app.add_flag("-q,--quiet", options.quiet, "Print errors only on standard error");
    app.footer(Footer);
}

// The settings file and the --set overrides, in that order.
Settings ReadSettings(const GlobalOptions& options, std::vector<SettingsProblem>& problems) {
    Settings settings;
    const std::string path = options.config.empty() ? DefaultSettingsPath() : options.config;
    if (!path.empty()) {
        ReadSettingsFile(path, !options.config.empty(), settings, problems);
    }
    for (const std::string& assignment : options.assignments) {
        SetSetting(assignment, settings, problems);
    }
    return settings;
}

}  // namespace

int RunProgram(int argc, const char* const* argv, Terminal terminal, const OpenWindow& openWindow) {
    // Names and arguments cross the terminal in the locale's encoding.
    std::setlocale(LC_CTYPE, "");
    CLI::App app(
        "小说下载器: finds novels on one novel site and downloads them chapter by chapter "
        "into folders of GBK text files.",
        "novel-downloader");
    GlobalOptions options;
    AddGlobalOptions(app, options);
    app.require_subcommand(0, 1);
    std::vector<std::pair<CLI::App*, std::unique_ptr<Subcommand>>> commands;
    for (const Registration& registration : Registered) {
        CLI::App* part = app.add_subcommand(registration.name, registration.summary);
        // The global options may also follow the subcommand.
        part->fallthrough();
        commands.emplace_back(part, registration.make());
        commands.back().second->AddOptions(*part);
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::Error& error) {
        // --help and --version end here too, with 0.
        return app.exit(error, terminal.out, terminal.err) == 0
                   ? 0
                   : static_cast<int>(ExitStatus::Usage);
    }

    std::vector<SettingsProblem> problems;
    const Settings settings = ReadSettings(options, problems);
    Subcommand* chosen = nullptr;
    for (const auto& [part, command] : commands) {
        if (part->parsed()) {
            chosen = command.get();
        }
    }
    UseSite(settings.site);
    if (chosen == nullptr) {
        return openWindow(settings, problems);
    }
    if (!problems.empty()) {
        for (const SettingsProblem& problem : problems) {
            terminal.err << GbkToLocale(Utf8ToGbk(DescribeProblem(problem))) << '\n';
        }
        return static_cast<int>(ExitStatus::Usage);
    }
    // Before the first thread of the run: every thread inherits the block.
    const StopSignalsBlocked blocked;
    Session session(settings, terminal, options.quiet);
    const ExitStatus status = chosen->Run(session);
    if (const int signal = session.StopSignal(); signal != 0) {
        return StoppedBySignal(signal);
    }
    return static_cast<int>(status);
}

int RunProgram(int argc, const char* const* argv, const OpenWindow& openWindow) {
    return RunProgram(argc, argv, {std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1}, openWindow);
}
