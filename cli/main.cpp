// The program the user runs, novel-downloader. With a subcommand it runs it
// here, with no Qt loaded at all: a script or a cron job pays for no window
// library it does not use. With none it hands over to the window program
// (ui/main.cpp) in the same process, with the same arguments: beside this
// program in the build tree, in libexec once installed.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

#include "cli/command_line.h"
#include "cli/exit_status.h"
#include "text/files.h"

namespace {

std::string WindowProgram() {
    const std::string here = NativePath(ProgramDirectory());
    const std::string beside = here + "/novel-downloader-window";
    if (::access(beside.c_str(), X_OK) == 0) {
        return beside;
    }
    return here + "/" NOVEL_WINDOW_FROM_BINDIR;
}

}  // namespace

int main(int argc, char** argv) {
    return RunProgram(argc, argv, [argv](const Settings&, const std::vector<SettingsProblem>&) {
        // The window program reads the arguments and the settings again,
        // and shows the settings' problems in its own box.
        const std::string program = WindowProgram();
        ::execv(program.c_str(), argv);
        std::cerr << "novel-downloader: cannot start the window (" << program
                  << "): " << std::strerror(errno) << '\n';
        return static_cast<int>(ExitStatus::Usage);
    });
}
