// novel-downloader search NAME | --id ID | --category CAPTION [--pages N]:
// the catalogue job, one line per book found on standard output: id, name,
// author and chapter count, separated by tabs.
#include <algorithm>

#include "cli/console_window.h"
#include "cli/options.h"
#include "cli/subcommand.h"
#include "site/catalogue_job.h"
#include "site/site_categories.h"
#include "text/codec.h"

namespace {

class SearchCommand final : public Subcommand {
  public:
    // The parser only keeps NAME, --id and --category apart. It requires none of them; ReadInputs
    // reports when all three are missing.
    void AddOptions(CLI::App& command) override {
        CLI::Option* name =
            command
                .add_option("NAME", name_,
                            "A book name, or part of one, as the site's search takes it")
                ->type_name("");
        CLI::Option* id = command.add_option("--id", id_, "The book of this id")
                              ->type_name("ID")
                              ->check(BookIdCheck());
        CLI::Option* category =
            command
                .add_option("--category", category_,
                            "The books listed in this category (最新更新, 玄幻奇幻, ...)")
                ->type_name("CAPTION");
        // --pages is accepted only together with --category, and only from 1 to 10000.
        command.add_option("--pages", pages_, "How many listing pages of the category to read (1)")
            ->type_name("N")
            ->check(CLI::Range(1, 10000))
            ->needs(category);
        name->excludes(id)->excludes(category);
        id->excludes(category);
    }

    ExitStatus Run(Session& session) override {
        JobInputs inputs;
        if (!ReadInputs(session, inputs)) {
            return ExitStatus::Usage;
        }
        ConsoleWindow window(inputs);
        JobState state;
        InitialiseJobState(state);
        // The books folder is empty because a search writes nothing to disk. The lambda reads the
        // job's counters for the progress text, for example "正在获取 3/10".
        const Session::JobEnd end = session.RunJob(CatalogueJob, window, state, {}, [&state] {
            return JoinTexts({Gbk("正在获取 "), NumberToText(state.DoneCount.load()), "/",
                              NumberToText(state.TotalCount.load())});
        });
        // What was found before a stop is printed as well.
        for (const ConsoleWindow::Row& row : window.Rows()) {
            session.Print(
                JoinTexts({row[BookColumn::BookId], "\t", row[BookColumn::BookName], "\t",
                           row[BookColumn::Author], "\t", row[BookColumn::ChapterCount]}));
        }
        // This is released only after the rows are printed, and it pairs with InitialiseJobState
        // above.
        ReleaseJobState(state);
        if (!end.started) {
            session.Error(Gbk("无法开始获取"));
            return ExitStatus::NotFetched;
        }
        // A stopped run still returns Whole here, because RunProgram turns the signal into 128
        // plus its number.
        if (end.signal != 0) {
            session.Error(Gbk("已停止"));
            return ExitStatus::Whole;  // the signal gives the exit status
        }
        // Any status other than this exact GBK text counts as failed, even when some rows were
        // printed above.
        if (window.Status() != Gbk("状态：获取完成")) {
            session.Error(Gbk("获取失败"));
            return ExitStatus::NotFetched;
        }
        return ExitStatus::Whole;
    }

  private:
    // Exactly one of a name, an id and a category.
    bool ReadInputs(Session& session, JobInputs& inputs) const {
        // The checks run in the order name, id, category. An empty string counts as not given, and
        // the parser's excludes leave at most one of them set.
        if (!name_.empty()) {
            inputs.byName = true;
            // The argument arrives in the locale's encoding, and the job works in GBK.
            inputs.name = LocaleToGbk(name_);
        } else if (!id_.empty()) {
            inputs.byId = true;
            inputs.id = id_;
        } else if (!category_.empty()) {
            inputs.byCategory = true;
            inputs.category = LocaleToGbk(category_);
            // The page count is passed on as text, "1" unless --pages was given.
            inputs.pages = NumberToText(pages_);
            // The caption is compared in GBK against each caption of CategoryTable. Anything else
            // is refused before the job starts.
            const bool known =
                std::any_of(CategoryTable.begin(), CategoryTable.end(),
                            [&](const Category& c) { return Gbk(c.caption) == inputs.category; });
            if (!known) {
                // Each caption gets a leading space, so the error lists them one after another.
                Text captions;
                for (const Category& c : CategoryTable) {
                    captions = JoinTexts({captions, " ", Gbk(c.caption)});
                }
                session.Error(JoinTexts(
                    {Gbk("没有这个类别："), inputs.category, Gbk("；类别有："), captions}));
                return false;
            }
        } else {
            // Reached when none of the three was given.
            session.Error(Gbk("search: 请给出图书名、--id 图书ID 或 --category 类别"));
            return false;
        }
        return true;
    }

    std::string name_;
    std::string id_;
    std::string category_;
    // Used only with --category.
    int pages_ = 1;
};

}  // namespace

std::unique_ptr<Subcommand> MakeSearchCommand() {
    return std::make_unique<SearchCommand>();
}
