// The window program: novel-downloader (cli/main.cpp) hands over to it, with
// the same arguments, when it is given no subcommand. It shows the main
// window, wires its behaviour and runs the event loop until the window is
// closed. Given a subcommand all the same, it runs it as novel-downloader
// does, without making a window object.
#include <QApplication>
#include <QTimer>

#include "cli/command_line.h"
#include "text/books_folder.h"
#include "text/codec.h"
#include "text/files.h"
#include "ui/main_window.h"
#include "ui/window_controller.h"

namespace {

// The settings' problems in one box: each with its file, line and key.
Text ProblemsText(const std::vector<SettingsProblem>& problems) {
    std::string text = "设置有误，以下各项使用默认值：";
    for (const SettingsProblem& problem : problems) {
        text += "\n" + DescribeProblem(problem);
    }
    return Utf8ToGbk(text);
}

int RunWindow(const char* program, const Settings& settings,
              const std::vector<SettingsProblem>& problems) {
    // The command line has read every argument; Qt gets none of them.
    int argc = 1;
    char* argv[] = {const_cast<char*>(program), nullptr};
    QApplication app(argc, argv);
    // The desktop entry finds the window by these: StartupWMClass on X11, the
    // entry's own name on Wayland.
    QApplication::setApplicationName(QStringLiteral("novel-downloader"));
    QGuiApplication::setDesktopFileName(QStringLiteral(NOVEL_APP_ID));
    MainWindow window;
    const Text books = settings.booksFolder.empty() ? BooksFolder(ProgramDirectory())
                                                    : Utf8ToGbk(settings.booksFolder);
    // Made after the window and so destroyed before it: the job stops while
    // the window it reports to still stands.
    WindowController controller(window, books);
    // Closing the window ends the program, even while a question box is open;
    // the controller has stopped the job by then.
    QObject::connect(&window, &MainWindow::Closed, &app, &QApplication::quit);
    window.show();
    if (!problems.empty()) {
        QTimer::singleShot(0, &window, [&controller, text = ProblemsText(problems)] {
            controller.Operations().ShowMessage(text);
        });
    }
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    return RunProgram(argc, argv,
                      [program = argv[0]](const Settings& settings,
                                          const std::vector<SettingsProblem>& problems) {
                          return RunWindow(program, settings, problems);
                      });
}
