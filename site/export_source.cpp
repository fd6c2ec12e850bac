// Reading the book for an export: its texts once, its chapters one by one.
#include "site/export_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "site/chapter_text.h"
#include "site/traditional_chinese.h"
#include "text/files.h"

namespace {

// What stands for a title that has nothing readable left in it.
constexpr std::string_view NoTitle = "（无标题）";

enum class FileRead { Read, Absent, Failed };

// The whole file is read into bytes; the result separates a file that is not there from one that
// could not be read.
FileRead ReadChapterFile(const Text& path, std::string& bytes) {
    const int fd = ::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Only ENOENT and ENOTDIR mean the chapter was never saved; any other open error, such as
        // EACCES, counts as a failure.
        return errno == ENOENT || errno == ENOTDIR ? FileRead::Absent : FileRead::Failed;
    }
    struct stat st {};
    // A path that opens but is no regular file, a folder for one, reads nothing and counts as
    // Failed.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // The size the file had when it was opened: a chapter file is written
    // whole before it gets its name, and never changes afterwards.
    bytes.resize(ok ? static_cast<std::size_t>(st.st_size) : 0);
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // End of file before the expected size keeps the bytes read so far and still counts as
        // Read; a read error other than EINTR counts as Failed.
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    ::close(fd);
    return ok ? FileRead::Read : FileRead::Failed;
}

std::string OrNoTitle(std::string text) {
    return text.empty() ? std::string(NoTitle) : text;
}

// The name without the 《》 it is shown in.
std::string TitleOf(std::string_view name) {
    constexpr std::string_view Open = "《", Close = "》";
    // The size check keeps the substr length from going below zero; "《书名》" gives "书名", and "《》"
    // leaves nothing, so it becomes NoTitle.
    if (name.starts_with(Open) && name.ends_with(Close) &&
        name.size() >= Open.size() + Close.size()) {
        name = name.substr(Open.size(), name.size() - Open.size() - Close.size());
    }
    return OrNoTitle(std::string(name));
}

// Every text, the last included, is followed by '\n', so InScript's split gives exactly one part
// per text.
std::string Joined(const std::vector<std::string*>& texts) {
    std::string joined;
    for (const std::string* text : texts) {
        joined += *text;
        joined.push_back('\n');
    }
    return joined;
}

}  // namespace

// The book's texts are made readable once here; missing_ starts all false, one entry per chapter,
// and is set as chapters are taken.
ExportSource::ExportSource(const BookToExport& book, ChineseScript script, ExportProgress progress,
                           std::stop_token stop)
    : book_(book),
      progress_(std::move(progress)),
      stop_(std::move(stop)),
      name_(OneLineText(book.name)),
      title_(TitleOf(name_)),
      author_(OneLineText(book.author)),
      language_(script == ChineseScript::Traditional ? "zh-TW" : "zh-CN"),
      contents_("目录"),
      authorLabel_("作者："),
      missingLine_("（本章缺失）"),
      missing_(book.chapters.size(), false) {
    chapterTitles_.reserve(book.chapters.size());
    for (const ExportChapter& chapter : book.chapters) {
        chapterTitles_.push_back(OrNoTitle(OneLineText(chapter.title)));
    }
    // For a traditional export ok_ turns false when the converter does not load or when the batch
    // below does not come back one part per text.
    if (script == ChineseScript::Traditional) {
        traditional_ = std::make_unique<TraditionalChinese>();
        ok_ = traditional_->Ok();
        std::vector<std::string*> texts = {&name_,     &title_,       &author_,
                                           &contents_, &authorLabel_, &missingLine_};
        for (std::string& title : chapterTitles_) {
            texts.push_back(&title);
        }
        ok_ = ok_ && InScript(std::move(texts));
    }
}

ExportSource::~ExportSource() = default;

bool ExportSource::InScript(std::vector<std::string*> texts) const {
    // Without a converter (a simplified export), or with no texts, nothing changes and the answer
    // is true; a converter that failed to load gives false.
    if (traditional_ == nullptr || !traditional_->Ok() || texts.empty()) {
        return traditional_ == nullptr || texts.empty();
    }
    // One call for all of them: OpenCC's cost is mostly per call. No text
    // holds a line break, and OpenCC keeps them where they are.
    const std::string converted = traditional_->Convert(Joined(texts));
    std::size_t start = 0;
    std::vector<std::string> parts;
    for (std::size_t end; (end = converted.find('\n', start)) != std::string::npos;) {
        parts.push_back(converted.substr(start, end - start));
        start = end + 1;
    }
    // A count mismatch, as when conversion adds or drops a line break, gives false and leaves
    // every text as it was; three texts "a\nb\nc\n" must come back as three parts.
    if (parts.size() != texts.size()) {
        return false;
    }
    for (std::size_t k = 0; k < texts.size(); ++k) {
        *texts[k] = std::move(parts[k]);
    }
    return true;
}

// Called by the prefetcher for chapter i; it reads, splits and converts the chapter, then renders
// it, reporting what happened in read.
ChapterPrefetch::Made ExportSource::Make(int i, const Render& render) const {
    using Read = ChapterPrefetch::Read;
    const ExportChapter& chapter = book_.chapters[static_cast<std::size_t>(i)];
    std::string bytes;
    // A chapter with no path counts as absent without touching the disk.
    const FileRead read =
        chapter.path.empty() ? FileRead::Absent : ReadChapterFile(chapter.path, bytes);
    if (read == FileRead::Failed) {
        return {.read = Read::Unreadable, .bytes = {}, .failure = {}};
    }
    if (read == FileRead::Absent) {
        // A missing chapter becomes a page holding the one missing-chapter line, which the
        // constructor has already converted.
        return {.read = Read::Missing, .bytes = render(i, {missingLine_}), .failure = {}};
    }
    std::vector<std::string> paragraphs = ChapterParagraphs(bytes);
    std::vector<std::string*> texts;
    for (std::string& p : paragraphs) {
        texts.push_back(&p);
    }
    // OpenCC was loaded when the book's texts were converted: a failure
    // now is a text it could not convert.
    if (!InScript(std::move(texts))) {
        return {.read = Read::Unconverted, .bytes = {}, .failure = {}};
    }
    return {.read = Read::Saved, .bytes = render(i, paragraphs), .failure = {}};
}

// Chapter returns nothing until Start has run; WriteEpub calls it after registering every chapter
// producer and before Close.
void ExportSource::Start(Render render) {
    prefetch_ = std::make_unique<ChapterPrefetch>(
        ChapterCount(), [this, render = std::move(render)](int i) { return Make(i, render); });
}

std::optional<std::string> ExportSource::Chapter(int i) {
    // The stop is stored as the failure, so every later call also returns nothing even if the stop
    // were withdrawn.
    if (stop_.stop_requested()) {
        failure_ = ExportStatus::Stopped;
    }
    if (failure_ != ExportStatus::Done || prefetch_ == nullptr) {
        return std::nullopt;
    }
    ChapterPrefetch::Made made = prefetch_->Take(i);
    if (made.read == ChapterPrefetch::Read::Unreadable) {
        failure_ = ExportStatus::ChapterUnreadable;
        failedPath_ = book_.chapters[static_cast<std::size_t>(i)].path;
        return std::nullopt;
    }
    if (made.read == ChapterPrefetch::Read::Unconverted) {
        failure_ = ExportStatus::NoTraditional;
        return std::nullopt;
    }
    // The chapter is counted as missing only once taken; progress is 1-based, so chapter 0 of 120
    // reports (1, 120).
    missing_[static_cast<std::size_t>(i)] = made.read == ChapterPrefetch::Read::Missing;
    if (progress_) {
        progress_(i + 1, ChapterCount());
    }
    return std::move(made.bytes);
}

// Counts only the chapters taken so far that had no file.
int ExportSource::MissingCount() const {
    return static_cast<int>(std::count(missing_.begin(), missing_.end(), true));
}
