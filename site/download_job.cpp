// The download job. Names from the site pass through SafeName before they
// touch the disk, so the book folder lies directly in the folder the books
// go in and every chapter file directly in the book folder. One job at a time
// writes a book folder (BookFolderLock). A book the user has is moved aside
// only once the site has given the new one's chapter list, and deleted only
// once the new one holds every chapter. A chapter that could not be fetched or
// written leaves no file, and a page that belongs to another chapter is never
// saved.
#include "site/download_job.h"

#include "site/earlier_copy.h"
#include "site/index_titles.h"
#include "site/open_folder.h"
#include "site/page_parsers.h"
#include "site/site_profile.h"
#include "text/book_folder_lock.h"
#include "text/books_folder.h"
#include "text/codec.h"
#include "text/files.h"

namespace {

void EnableMenuItems(WindowOperations& window) {
    window.SetMenuItemEnabled(MenuItem::DownloadSelected, true);
    window.SetMenuItemEnabled(MenuItem::DeleteSelected, true);
}

// Room kept in a chapter file name for "_" + milliseconds + "_" + counter + ".txt".
constexpr int ChapterSuffixRoom = 1 + 13 + 1 + 10 + 4;

// A name for the chapter's file that no file in the folder has yet.
Text FreeChapterPath(const Text& folder, const Text& title) {
    const Text stem = JoinTexts({folder, "\\", SafeName(title, ChapterSuffixRoom)});
    Text path = JoinTexts({stem, ".txt"});
    if (!FileExists(path)) {
        return path;
    }
    const Text stamped = JoinTexts({stem, "_", NowMillisText()});
    path = JoinTexts({stamped, ".txt"});
    // Two chapters of one title within one millisecond: count on.
    for (int n = 2; FileExists(path); ++n) {
        path = JoinTexts({stamped, "_", NumberToText(n), ".txt"});
    }
    return path;
}

// The book of the selected row, and its folder; false when no row with a
// book name is selected.
bool TakeSelectedBook(JobContext& job) {
    JobState& state = job.State();
    WindowOperations& window = job.Window();
    state.CurrentRow = window.ListSelectedRow();
    if (state.CurrentRow == -1) {
        return false;
    }
    state.BookId = window.ListGetCell(state.CurrentRow, BookColumn::BookId);
    state.BookName = window.ListGetCell(state.CurrentRow, BookColumn::BookName);
    if (state.BookName.empty()) {
        return false;
    }
    state.BookFolder = BookFolderPath(job.ProgramDirectory(), state.BookName);
    return true;
}

enum class FolderChoice { Fresh, Replace, Keep };

// Asks first when the book is on disk already.
FolderChoice ChooseFolder(JobContext& job) {
    const JobState& state = job.State();
    if (!FolderExists(state.BookFolder)) {
        return FolderChoice::Fresh;
    }
    const Text question = JoinTexts({state.BookName, Gbk(" 已存在，是否重新下载？")});
    return job.Window().AskYesNo(question) ? FolderChoice::Replace : FolderChoice::Keep;
}

// The user keeps the book on disk: the row says so and nothing else changes.
void KeepEnd(JobContext& job) {
    const int row = job.State().CurrentRow;
    WindowOperations& window = job.Window();
    window.SetProgress(100);
    window.SetTimerPeriod(JobTimer::Download, 0);
    window.ListSetCell(row, BookColumn::Downloaded, Gbk("已下载"));
    window.ListSetCell(row, BookColumn::DownloadStatus, Gbk("已下载"));
    EnableMenuItems(window);
}

// The book's chapter ids and titles from its index page; false when the
// site gave none.
bool FetchChapterList(JobContext& job) {
    JobState& state = job.State();
    const Text indexPage = job.Fetch(BookIndexUrl(state.BookId));
    ChapterIdsOf(indexPage, state.BookId, state.ChapterIds);
    ChapterTitlesOf(indexPage, state.BookId, state.ChapterIds, state.ChapterTitles);
    return state.ChapterIds.Count() > 0;
}

// Makes the book folder, in place of the earlier download when the user
// chose to replace it; false when there is no folder to write into.
bool PrepareFolder(JobContext& job, bool replace, EarlierCopy& earlier) {
    job.Checkpoint();
    return replace ? earlier.MoveAside() : CreateFolder(job.State().BookFolder);
}

// The job ends without a download: the site gave no chapter list, the folder
// could not be made, or the book is another job's. A book the user had is
// still there (see EarlierCopy).
void FailureEnd(JobContext& job, std::string_view rowUtf8 = "下载失败",
                std::string_view statusUtf8 = "状态：下载失败") {
    WindowOperations& window = job.Window();
    window.SetTimerPeriod(JobTimer::Download, 0);
    window.ListSetCell(job.State().CurrentRow, BookColumn::DownloadStatus, Gbk(rowUtf8));
    window.SetStatusText(Gbk(statusUtf8));
    EnableMenuItems(window);
}

// Every chapter in the order of the index page; the number that could not be saved.
int FetchChapters(JobContext& job) {
    JobState& state = job.State();
    state.DoneCount = 0;
    state.TotalCount = state.ChapterIds.Count();
    const int total = state.TotalCount;
    const IndexTitles titles(state.ChapterTitles);
    int missing = 0;
    for (int i = 1; i <= total; ++i) {
        if (!DownloadChapter(job, i, titles)) {
            ++missing;
        }
        PumpEventsIfInput();
    }
    return missing;
}

// Asks whether to open the book folder, and says so when it cannot be opened.
void OfferFolder(JobContext& job, const Text& question) {
    const Text& folder = job.State().BookFolder;
    if (job.Window().AskYesNo(question) && !OpenFolderInShell(folder)) {
        job.Window().ShowMessage(
            JoinTexts({Gbk("无法打开文件夹："), Utf8ToGbk(NativePath(folder))}));
    }
}

// "状态：下载未完成，旧版保留为“待删除的旧版《…》”".
Text EarlierKeptStatus(const Text& aside) {
    const Text name = TextMid(aside, FindTextLast(aside, "\\") + 1, TextLength(aside));
    return JoinTexts({Gbk("状态：下载未完成，旧版保留为“"), name, Gbk("”")});
}

// The row, the progress and the status say how the download ended, and the
// user may open the folder. An earlier copy of the book that still waits
// aside is named in the status.
void ReportEnd(JobContext& job, int missing, const Text& earlierAside) {
    const JobState& state = job.State();
    WindowOperations& window = job.Window();
    window.SetTimerPeriod(JobTimer::Download, 0);
    if (missing == 0) {
        window.SetProgress(100);
        window.ListSetCell(state.CurrentRow, BookColumn::DownloadStatus, Gbk("下载完成"));
        OfferFolder(job, JoinTexts({state.BookName, Gbk(" 下载完成，是否查看？")}));
        window.SetStatusText(Gbk("状态：下载完成"));
    } else {
        window.SetProgress(DonePercent(state));
        window.ListSetCell(state.CurrentRow, BookColumn::DownloadStatus, Gbk("下载未完成"));
        const Text question = JoinTexts({state.BookName, Gbk(" 下载未完成（缺"),
                                         NumberToText(missing), Gbk("章），是否查看？")});
        OfferFolder(job, question);
        window.SetStatusText(earlierAside.empty() ? Gbk("状态：下载未完成")
                                                  : EarlierKeptStatus(earlierAside));
    }
    EnableMenuItems(window);
}

}  // namespace

bool DownloadChapter(JobContext& job, int i, const IndexTitles& titles) {
    JobState& state = job.State();
    const Text url = ChapterUrl(state.BookId, state.ChapterIds.Item(i));
    Text page = job.Fetch(url);
    ChapterPage chapter = ParseChapterPage(page);
    // Another chapter's page: once more on a connection of its own, and
    // saved only when that answer is this chapter's.
    if (titles.BelongsElsewhere(i, chapter.title)) {
        page = job.FetchOnNewConnection(url);
        chapter = ParseChapterPage(page);
        if (titles.BelongsElsewhere(i, chapter.title)) {
            return false;
        }
    }
    if (page.empty() || !chapter.contentFound) {
        return false;
    }
    const ByteBuffer bytes = TextToBytes(CleanChapterText(chapter.content));
    job.Checkpoint();
    // A chapter on disk is a chapter counted in the row: a stop that comes
    // while the file is written waits for the count.
    return job.Unbroken([&] {
        // The file gets its name only when it is whole, and never over another.
        if (!WriteNewFileWhole(FreeChapterPath(state.BookFolder, chapter.title), bytes)) {
            return false;
        }
        ++state.DoneCount;
        job.Window().ListSetCell(state.CurrentRow, BookColumn::Downloaded,
                                 NumberToText(state.DoneCount.load()));
        return true;
    });
}

void DownloadJob(JobContext& job) {
    if (!TakeSelectedBook(job)) {
        // Nothing on disk and nothing in the list has changed.
        EnableMenuItems(job.Window());
        return;
    }
    // The folder the book folders go in is made when the first book needs it.
    if (!CreateFolderPath(job.ProgramDirectory())) {
        FailureEnd(job, "下载失败", "状态：找不到保存图书的文件夹");
        return;
    }
    const BookFolderLock lock(job.State().BookFolder);
    if (lock.Busy()) {
        FailureEnd(job, "正被占用", "状态：这本书正由另一个程序下载或更新，请稍后再试");
        return;
    }
    const FolderChoice choice = ChooseFolder(job);
    if (choice == FolderChoice::Keep) {
        KeepEnd(job);
        return;
    }

    WindowOperations& window = job.Window();
    window.ListSetCell(job.State().CurrentRow, BookColumn::DownloadStatus, Gbk("正在下载..."));
    window.SetProgress(0);
    window.SetTimerPeriod(JobTimer::Download, 100);
    EarlierCopy earlier(job.State());
    if (!FetchChapterList(job) || !PrepareFolder(job, choice == FolderChoice::Replace, earlier)) {
        FailureEnd(job);
        return;
    }
    const int missing = FetchChapters(job);
    ReportEnd(job, missing, earlier.Settle());
}

void PumpEventsIfInput() {}
