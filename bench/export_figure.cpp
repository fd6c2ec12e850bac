// Figure 13. The chapter files are written as a download writes them (the
// sample site's pages, the program's parser and clean-up), without the
// network, which this figure is not about. Each round runs our export and
// zip one after another, so that both see the same load; the figure is the
// median of the rounds' ratios.
#include "bench/export_figure.h"

#include <cstdio>
#include <fstream>

#include "bench/measure.h"
#include "site/book_export.h"
#include "tests/site/saved_book.h"
#include "text/codec.h"
#include "text/files.h"
#include "tools/sample-site/site_content.h"

namespace bench {
namespace {

// The ten-thousand-chapter book, saved once and exported every round.
constexpr int BookId = sample_site::special::TenThousandChapters;
// The export may take at most 1.5 times as long as zip on the same files.
constexpr double RatioGoal = 1.5;
// Compared against the child's peak resident set in kB divided by 1024.
constexpr double PeakGoalMb = 80;

// snprintf truncates at 255 characters, so a longer line is cut rather than written past the
// buffer.
std::string Format(const char* format, auto... values) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, values...);
    return buffer;
}

struct SavedBook {
    BookToExport book;
    std::string folder;  // the book folder, as the kernel names it
};

// Saves the book into a new folder `name` of workdir.
SavedBook SaveBook(const std::string& workdir, const char* name) {
    // In the program's own path form (GBK, backslashes); emptied first so an earlier save does not
    // mix in.
    const Text parent = Utf8ToGbk(workdir) + "\\" + name;
    DeleteFolderTree(parent);
    CreateFolder(parent);
    SavedBook saved{saved_book::SaveSampleBook(BookId, parent), {}};
    // The chapter folder is named after the saved book, so it is built only once SaveSampleBook
    // returns; NativePath gives the form zip can open.
    saved.folder = NativePath(parent + "\\" + SafeName(saved.book.name));
    return saved;
}

struct Round {
    double oursMs = 0, oursCpuMs = 0, zipMs = 0, zipCpuMs = 0;
    bool ok = false;
};

Round RunRound(const SavedBook& saved, const std::string& workdir) {
    const BookToExport& book = saved.book;
    Round round;
    const Text epub = Utf8ToGbk(workdir) + "\\book.epub";
    // Each round writes a new EPUB rather than onto the last one.
    RemoveFile(epub);
    // The export runs in this process, so its CPU time is this process's; zip's comes from
    // RunProcess.
    const double cpu = ProcessCpuMs();
    const Clock::time_point start = Clock::now();
    const ExportResult result = ExportBook(book, {.format = ExportFormat::Epub, .target = epub});
    round.oursMs = MillisBetween(start, Clock::now());
    round.oursCpuMs = ProcessCpuMs() - cpu;

    // zip adds to an archive that is there: each round starts without one.
    const std::string archive = workdir + "/yardstick.zip";
    std::remove(archive.c_str());
    const Clock::time_point zipStart = Clock::now();
    // -r walks the folder, -j stores bare file names, -6 is the compression level and -q keeps zip
    // quiet.
    const int status =
        RunProcess({"zip", "-q", "-6", "-r", "-j", archive, saved.folder}, {}, &round.zipCpuMs);
    round.zipMs = MillisBetween(zipStart, Clock::now());
    // A round counts only if the export is done with no chapter missing and zip exited 0.
    round.ok = result.status == ExportStatus::Done && result.missingChapters == 0 && status == 0;
    return round;
}

}  // namespace

std::vector<FigureLine> ExportFigure(const std::string& workdir, int rounds,
                                     const std::string& self) {
    const SavedBook saved = SaveBook(workdir, "export");
    const BookToExport& book = saved.book;
    std::printf(
        "\n[13] EPUB export of the %zu-chapter book against zip -q -6 of the same chapter "
        "files; %d rounds\n",
        book.chapters.size(), rounds);
    std::vector<FigureLine> lines;
    // With nothing saved the figure is one failed line, and the memory child is not run.
    if (book.chapters.empty()) {
        lines.push_back(
            {"13 EPUB export / zip -6", "<= 1.5", "the book could not be saved", false});
        return lines;
    }
    RunRound(saved, workdir);  // not counted: the page cache and both programs warm
    std::vector<double> ratios, ours, zip, oursCpu, zipCpu;
    bool ok = true;
    for (int i = 1; i <= rounds; ++i) {
        const Round r = RunRound(saved, workdir);
        ok = ok && r.ok;
        // A round's own ratio: export 900 ms against zip 700 ms gives 1.286.
        ratios.push_back(r.oursMs / r.zipMs);
        ours.push_back(r.oursMs);
        zip.push_back(r.zipMs);
        oursCpu.push_back(r.oursCpuMs);
        zipCpu.push_back(r.zipCpuMs);
        std::printf(
            "  round %d: export %.0f ms (CPU %.0f ms), zip %.0f ms (CPU %.0f ms) -> %.3f%s\n", i,
            r.oursMs, r.oursCpuMs, r.zipMs, r.zipCpuMs, r.oursMs / r.zipMs,
            r.ok ? "" : "  [failed]");
    }
    // The median of per-round ratios, not the ratio of medians, so each ratio compares two runs
    // under the same load.
    const double ratio = Median(ratios);
    std::printf(
        "  export / zip = %.3f, median of the rounds (spread %.3f-%.3f)  (goal <= %.1f)  %s\n"
        "  CPU time (median): export %.0f ms, zip %.0f ms -> %.3f\n",
        ratio, Quantile(ratios, 0), Maximum(ratios), RatioGoal,
        ratio <= RatioGoal && ok ? "met" : "MISSED", Median(oursCpu), Median(zipCpu),
        Median(oursCpu) / Median(zipCpu));
    lines.push_back({"13 EPUB export, 10,000 chapters / zip -6", "<= 1.5",
                     Format("%.3f (rounds %.3f-%.3f; medians %.0f / %.0f ms)", ratio,
                            Quantile(ratios, 0), Maximum(ratios), Median(ours), Median(zip)),
                     ratio <= RatioGoal && ok});

    const std::string out = workdir + "/export-memory.txt";
    // This program run again as a process of its own, its stdout going to out, so the peak is not
    // this process's, with the rounds behind it.
    const int status = RunProcess({self, "--export-memory", "--workdir", workdir}, out);
    long base = 0, peak = 0;
    int done = 0;
    // Reads the child's "BASE PEAK OK"; a missing or short file leaves zeros, and done of 0 fails
    // the goal.
    std::ifstream(out) >> base >> peak >> done;
    // 61,440 kB gives 60.0 MB.
    const double mb = static_cast<double>(peak) / 1024;
    const bool met = status == 0 && done == 1 && mb < PeakGoalMb;
    std::printf(
        "  peak memory of a process that exports the book: %.1f MB (before the export %.1f "
        "MB)  (goal < %.0f MB)  %s\n",
        mb, static_cast<double>(base) / 1024, PeakGoalMb, met ? "met" : "MISSED");
    lines.push_back(
        {"13 peak memory, EPUB export of 10,000 chapters", "< 80 MB",
         Format("%.1f MB (before the export %.1f MB)", mb, static_cast<double>(base) / 1024), met});
    return lines;
}

int ExportMemoryCase(const std::string& workdir) {
    const BookToExport book = SaveBook(workdir, "export-memory").book;
    // Taken after saving; as a high-water mark, the peak printed after the export covers saving
    // and export together.
    const long base = PeakResidentKb();
    const Text epub = Utf8ToGbk(workdir) + "\\memory.epub";
    const ExportResult result = ExportBook(book, {.format = ExportFormat::Epub, .target = epub});
    const bool ok = !book.chapters.empty() && result.status == ExportStatus::Done;
    // The process always exits 0; success travels in the third number, which ExportFigure checks.
    std::printf("%ld %ld %d\n", base, PeakResidentKb(), ok ? 1 : 0);
    RemoveFile(epub);
    DeleteFolderTree(Utf8ToGbk(workdir) + "\\export-memory");
    return 0;
}

}  // namespace bench
