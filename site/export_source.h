// The book as both kinds of export show it: its texts in UTF-8 and in the
// chosen script, and its chapters read one at a time from their files, each
// as a title and paragraphs (chapter_text.h). Progress and the stop are
// checked here, once per chapter, for both.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "site/book_export.h"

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
    // Chapter i's paragraphs; one, "（本章缺失）", for a chapter not on disk.
    // Nothing once the stop has come or when the file cannot be read: the
    // export then ends with Failure().
    std::optional<std::vector<std::string>> Paragraphs(int i);

    int MissingCount() const;
    ExportStatus Failure() const { return failure_; }
    const Text& FailedPath() const { return failedPath_; }

  private:
    // Converts texts in place when the export is in Traditional.
    void InScript(std::vector<std::string*> texts);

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
};
