// The book as both kinds of export show it: its texts in UTF-8 and in the
// chosen script, and its chapters, each read from its file into paragraphs
// (chapter_text.h) and made into the export's bytes a few chapters ahead on
// a thread of its own. Progress and the stop are seen here, on the thread
// that writes the export, once per chapter, for both kinds.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "site/book_export.h"
#include "site/chapter_prefetch.h"

class TraditionalChinese;

class ExportSource {
  public:
    ExportSource(const BookToExport& book, ChineseScript script, ExportProgress progress,
                 std::stop_token stop);
    ~ExportSource();
    ExportSource(const ExportSource&) = delete;
    ExportSource& operator=(const ExportSource&) = delete;

    // False when Traditional was asked for and OpenCC could not be loaded.
    bool Ok() const { return ok_; }

    const std::string& Name() const { return name_; }      // "《…》"
    const std::string& Title() const { return title_; }    // without 《》, never empty
    const std::string& Author() const { return author_; }  // may be empty
    const std::string& Language() const { return language_; }
    const std::string& ContentsHeading() const { return contents_; }  // 目录
    const std::string& AuthorLabel() const { return authorLabel_; }   // 作者：

    int ChapterCount() const { return static_cast<int>(chapterTitles_.size()); }
    // Chapter i (0-based)'s title, never empty.
    const std::string& ChapterTitle(int i) const {
        return chapterTitles_[static_cast<std::size_t>(i)];
    }

    // Makes the bytes of chapter i from its paragraphs: one, "（本章缺失）", for
    // a chapter not on disk. Runs on the prefetch thread.
    using Render = std::function<std::string(int i, const std::vector<std::string>& paragraphs)>;
    // Starts making the chapters with render, in order, ahead of Chapter().
    void Start(Render render);
    // The bytes of chapter i, after Start. Nothing once the stop has come or
    // when the file cannot be read: the export then ends with Failure().
    std::optional<std::string> Chapter(int i);

    int MissingCount() const;
    ExportStatus Failure() const { return failure_; }
    const Text& FailedPath() const { return failedPath_; }

  private:
    // Converts texts in place when the export is in Traditional.
    bool InScript(std::vector<std::string*> texts) const;
    ChapterPrefetch::Made Make(int i, const Render& render) const;

    const BookToExport& book_;
    std::unique_ptr<TraditionalChinese> traditional_;
    ExportProgress progress_;
    std::stop_token stop_;
    bool ok_ = true;
    std::string name_, title_, author_, language_, contents_, authorLabel_, missingLine_;
    std::vector<std::string> chapterTitles_;
    std::vector<bool> missing_;
    ExportStatus failure_ = ExportStatus::Done;
    Text failedPath_;
    // Last: its thread ends before anything it reads goes.
    std::unique_ptr<ChapterPrefetch> prefetch_;
};
