// novel-downloader list [--folder DIR]: the book folders in the books folder,
// one a line, in the order of their names.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "cli/options.h"
#include "cli/subcommand.h"
#include "text/codec.h"
#include "text/files.h"

namespace fs = std::filesystem;

namespace {

class ListCommand final : public Subcommand {
  public:
    void AddOptions(CLI::App& command) override {
        command.add_option("--folder", folder_, "List the book folders in DIR")
            ->type_name("DIR")
            ->check(FolderCheck());
    }

    ExitStatus Run(Session& session) override {
        const Text books = session.BooksFolder(folder_);
        const std::string native = NativePath(books);
        std::error_code error;
        if (books.empty() || !fs::exists(native, error)) {
            return ExitStatus::Whole;  // no book downloaded yet
        }
        std::vector<std::string> names;
        for (fs::directory_iterator it(native, error), end; !error && it != end;
             it.increment(error)) {
            const std::string name = it->path().filename().string();
            // Every book folder is named 《title》 (see BookNameOf).
            if (name.starts_with("《") && it->is_directory(error)) {
                names.push_back(name);
            }
        }
        if (error) {
            session.Error(JoinTexts({Gbk("无法读取文件夹："), Utf8ToGbk(native)}));
            return ExitStatus::NotFetched;
        }
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            session.Print(Utf8ToGbk(name));
        }
        return ExitStatus::Whole;
    }

  private:
    std::string folder_;
};

}  // namespace

std::unique_ptr<Subcommand> MakeListCommand() {
    return std::make_unique<ListCommand>();
}
