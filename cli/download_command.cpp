// novel-downloader download ID... [--folder DIR] [--replace]: for each id,
// the book as a search by id finds it (the catalogue job), then the download
// job into the books folder, as the window does with the row selected. A book
// on disk is kept unless --replace answers the job's question with Yes.
#include "cli/console_window.h"
#include "cli/options.h"
#include "cli/subcommand.h"
#include "site/catalogue_job.h"
#include "site/download_job.h"
#include "text/codec.h"

namespace {

using Clock = std::chrono::steady_clock;

// "《name》 123/2000 章 6% 45.3 章/秒"
Text ProgressLine(const Text& name, const JobState& state, Clock::time_point start) {
    const int done = state.DoneCount;
    const int total = state.TotalCount;
    const int percent = total > 0 ? static_cast<int>(static_cast<double>(done) / total * 100.0) : 0;
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.1f", PerSecond(done, start));
    return JoinTexts({name, " ", NumberToText(done), "/", NumberToText(total), Gbk(" 章 "),
                      NumberToText(percent), "% ", rate, Gbk(" 章/秒")});
}

// The job's status text without its "状态：".
Text StatusWords(const Text& status) {
    static const Text prefix = Gbk("状态：");
    return status.starts_with(prefix) ? status.substr(prefix.size()) : status;
}

class DownloadCommand final : public Subcommand {
  public:
    void AddOptions(CLI::App& command) override {
        command.add_option("ID", ids_, "The ids of the books to download")
            ->type_name("")
            ->required()
            ->check(BookIdCheck());
        command.add_option("--folder", folder_, "Put the book folders in DIR")
            ->type_name("DIR")
            ->check(FolderCheck());
        command.add_flag("--replace", replace_,
                         "Download a book that is on disk already again (else it is kept)");
    }

    ExitStatus Run(Session& session) override {
        const Text books = session.BooksFolder(folder_);
        if (books.empty()) {
            session.Error(
                Gbk("没有存放图书的文件夹：请在设置文件里写 books-folder，或给出 --folder"));
            return ExitStatus::Usage;
        }
        // One record for every book of the run, as the window keeps one: the
        // pause between requests spans the books.
        JobState state;
        InitialiseJobState(state);
        ExitStatus worst = ExitStatus::Whole;
        for (const std::string& id : ids_) {
            worst = Worse(worst, DownloadBook(session, state, books, id));
            if (session.StopSignal() != 0) {
                break;
            }
        }
        ReleaseJobState(state);
        return worst;
    }

  private:
    ExitStatus DownloadBook(Session& session, JobState& state, const Text& books,
                            const Text& id) const {
        JobInputs byId;
        byId.byId = true;
        byId.id = id;
        ConsoleWindow window(byId, replace_);
        const Text idText = JoinTexts({Gbk("图书ID "), id});
        state.DoneCount = 0;
        state.TotalCount = 0;
        Session::JobEnd end = session.RunJob(CatalogueJob, window, state, books, [&] {
            return JoinTexts({idText, Gbk("：正在获取")});
        });
        if (!end.started || end.signal != 0) {
            session.Error(
                JoinTexts({idText, end.started ? Gbk("：已停止") : Gbk("：无法开始获取")}));
            return end.started ? ExitStatus::Whole : ExitStatus::NotFetched;
        }
        const int row = window.SelectedRow();
        if (row < 0) {
            session.Error(JoinTexts({idText, Gbk("：获取失败")}));
            return ExitStatus::NotFetched;
        }

        const Text name = window.Cell(row, BookColumn::BookName);
        state.DoneCount = 0;
        state.TotalCount = 0;
        const Clock::time_point start = Clock::now();
        end = session.RunJob(DownloadJob, window, state, books,
                             [&] { return ProgressLine(name, state, start); });
        // After the job's end or stop: the count is the files on disk.
        const Text line = ProgressLine(name, state, start);
        const Text outcome = window.Cell(row, BookColumn::DownloadStatus);
        if (!end.started) {
            session.Error(JoinTexts({name, Gbk(" 无法开始下载")}));
            return ExitStatus::NotFetched;
        }
        if (end.signal != 0) {
            session.Error(JoinTexts({line, Gbk(" 已停止")}));
            return ExitStatus::Whole;  // the signal gives the exit status
        }
        if (outcome == Gbk("下载完成")) {
            session.Report(JoinTexts({line, Gbk(" 下载完成")}));
            return ExitStatus::Whole;
        }
        // The status says more than the row: where an earlier copy was kept,
        // why there was no download ("状态：这本书正由另一个程序下载或更新…").
        const Text status = StatusWords(window.Status());
        if (outcome == Gbk("下载未完成")) {
            const int missing = state.TotalCount - state.DoneCount;
            session.Error(
                JoinTexts({line, Gbk(" 下载未完成（缺"), NumberToText(missing), Gbk("章）"),
                           TextMid(status, TextLength(outcome) + 1, TextLength(status))}));
            return ExitStatus::Incomplete;
        }
        if (outcome == Gbk("已下载")) {
            session.Report(JoinTexts({name, Gbk(" 已下载，保留原有文件（--replace 重新下载）")}));
            return ExitStatus::Whole;
        }
        session.Error(JoinTexts({name, " ", status.empty() ? Gbk("下载失败") : status}));
        return ExitStatus::NotFetched;
    }

    std::vector<std::string> ids_;
    std::string folder_;
    bool replace_ = false;
};

}  // namespace

std::unique_ptr<Subcommand> MakeDownloadCommand() {
    return std::make_unique<DownloadCommand>();
}
