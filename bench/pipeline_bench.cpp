// The pipeline benchmark: the program's speed and memory against what the
// network alone costs, every figure a ratio or a rate measured in this run.
//
//   bench_pipeline [--workdir DIR] [--repeat N] [--stops N] [--only 1,2,...]
//
// --repeat: rounds of figures 1 and 2 (default 9; figures 3 and 5 run half
// as many, at least 3).
//
// It starts the benchmark's site (bench/bench_site.h) in a child process and
// sends every fetch there through http_proxy, as the program does. Figures:
//   1  2,000-chapter download by DownloadJob with a window that does nothing,
//      against one curl process fetching the same 2,000 chapter URLs
//   2  the same download through the real window (offscreen)
//   3  a category walk of 100 listing pages through the real window, and with
//      a window that does nothing, against the same 3,100 fetches in a loop;
//      ms per row, first and last hundred
//   4  StopJob latency at random moments of a download and of a fetch that
//      never answers
//   5  the longest stall of the window thread during the download with both
//      progress timers running, beyond the idle window's in the same run
//   6  peak memory of the program: the download, and the 10,000-chapter index
//      page held by the catalogue job and by the download job
//   8  a 300-chapter download from the sample site 20 ms of round trip away
//      (tools/sample-site --rtt 20, connections kept alive), against the
//      limit for one request after another on one connection; curl beside it
//   9  a search by name (7 books) and a 10-page category walk at 20 ms,
//      against the same limit
//  10  the 2,000-chapter download by the program's command line, a process
//      of its own, against curl fetching the same pages (the index page twice)
//  13  EPUB export of the 10,000-chapter book against zip -q -6 of its
//      chapter files, and the export's peak memory (bench/export_figure.h)
// (Figure 7 is bench_text's.) `--serve`, `--memory CASE` and `--export-memory`
// are the child processes it starts itself.
#include <QApplication>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_site.h"
#include "bench/drivers.h"
#include "bench/export_figure.h"
#include "bench/measure.h"
#include "site/site_profile.h"
#include "text/codec.h"
#include "text/files.h"
#include "tools/sample-site/sample_site.h"
#include "tools/sample-site/site_content.h"
#include "ui/book_list.h"
#include "ui/main_window.h"
#include "ui/window_controller.h"
#include "web/fetch.h"

namespace {

using namespace bench;

constexpr int DownloadBookId = sample_site::special::TwoThousandChapters;
constexpr int HugeIndexBookId = sample_site::special::TenThousandChapters;

struct Options {
    std::string workdir;
    int repeat = 9;
    int stops = 200;
    std::set<int> only;
    bool Wants(int figure) const { return only.empty() || only.contains(figure); }
};

std::string SelfPath() {
    std::string path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    path.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return path;
}

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

const char* Verdict(bool met) {
    return met ? "met" : "MISSED";
}

// The summary printed at the end, one line per figure.
struct Row {
    std::string figure, goal, measured;
    bool met = false;
};
std::vector<Row> Summary;

void Report(std::string figure, std::string goal, std::string measured, bool met) {
    Summary.push_back({std::move(figure), std::move(goal), std::move(measured), met});
}

std::string Format(const char* format, auto... values) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, values...);
    return buffer;
}

// ---------------------------------------------------------------- figures 1, 2, 5

void DownloadFigures(const Options& options, const std::string& proxy, WindowDriver& driver,
                     const Text& directory) {
    const ListedBook book = SiteBook(DownloadBookId);
    const std::string curlConfig = options.workdir + "/curl-chapters.conf";
    const std::string curlOutput = options.workdir + "/curl-out";
    WriteCurlConfig(curlConfig, book, curlOutput);

    std::printf(
        "\n[1, 2] Download of %d chapters (pages of about 4 KB; the site closes every "
        "connection)\n",
        book.chapters);
    // One of each first, not counted: page cache, site and curl warm.
    HeadlessDownload(directory, book);
    CurlDownload(proxy, curlConfig, curlOutput);

    std::vector<double> ours, curl, window, oursCpu, curlCpu, windowCpu, windowThreadCpu, paints;
    std::printf("  %-4s %14s %10s %14s   files ours/curl/window\n", "run", "ours(no-op)", "curl",
                "real window");
    bool allFiles = true;
    for (int i = 1; i <= options.repeat; ++i) {
        const DownloadRun a = HeadlessDownload(directory, book);
        const DownloadRun b = CurlDownload(proxy, curlConfig, curlOutput);
        const WindowDriver::TimedDownload c = driver.Download(book, false, false);
        ours.push_back(a.ms);
        curl.push_back(b.ms);
        window.push_back(c.ms);
        oursCpu.push_back(a.cpuMs);
        curlCpu.push_back(b.cpuMs);
        windowCpu.push_back(c.cpuMs);
        windowThreadCpu.push_back(c.windowCpuMs);
        paints.push_back(c.listPaints);
        allFiles = allFiles && a.files == book.chapters && b.files == book.chapters &&
                   c.files == book.chapters && c.asked;
        std::printf("  %-4d %11.0f ms %7.0f ms %11.0f ms   %d/%d/%d\n", i, a.ms, b.ms, c.ms,
                    a.files, b.files, c.files);
    }
    const double m1 = Median(ours), mc = Median(curl), m2 = Median(window);
    // Each round runs the three one after another, so a round's ratios see the
    // same load; their median is the figure.
    std::vector<double> oursRatio, windowRatio;
    for (std::size_t i = 0; i < curl.size(); ++i) {
        oursRatio.push_back(ours[i] / curl[i]);
        windowRatio.push_back(window[i] / curl[i]);
    }
    const double r1 = Median(oursRatio), r2 = Median(windowRatio);
    std::printf("  median: ours %.0f ms, curl %.0f ms, real window %.0f ms\n", m1, mc, m2);
    std::printf(
        "  ours / curl        = %.3f, median of the rounds  (goal <= 1.10)  %s  "
        "[ratio of the medians %.3f]\n",
        r1, Verdict(r1 <= 1.10), m1 / mc);
    std::printf(
        "  real window / curl = %.3f, median of the rounds  (goal <= 1.10)  %s  "
        "[ratio of the medians %.3f]\n",
        r2, Verdict(r2 <= 1.10), m2 / mc);
    std::printf("  spread of the rounds: ours / curl %.3f-%.3f, real window / curl %.3f-%.3f\n",
                Quantile(oursRatio, 0), Maximum(oursRatio), Quantile(windowRatio, 0),
                Maximum(windowRatio));
    std::printf("  per chapter: ours %.3f ms, curl %.3f ms, real window %.3f ms\n",
                m1 / book.chapters, mc / book.chapters, m2 / book.chapters);
    std::printf(
        "  CPU time (median): ours %.0f ms, curl %.0f ms, real window %.0f ms (of which "
        "the window thread %.0f ms)\n",
        Median(oursCpu), Median(curlCpu), Median(windowCpu), Median(windowThreadCpu));
    std::printf("  the book list was painted %.0f times per download (median)\n", Median(paints));
    const WindowDriver::RoundTrips trips = driver.TimeRoundTrips(book.chapters);
    std::printf(
        "  one window call from the job: a change (ListSetCell) %.3f ms, an answer (GetProgress) "
        "%.3f ms\n",
        trips.setCellMs, trips.readMs);
    if (!allFiles) {
        std::printf("  WARNING: some run did not save every chapter\n");
    }
    Report("1 download, no-op window / curl", "<= 1.10",
           Format("%.3f (medians %.0f / %.0f ms)", r1, m1, mc), r1 <= 1.10 && allFiles);
    Report("2 download, real window / curl", "<= 1.10",
           Format("%.3f (%.3f-%.3f; medians %.0f / %.0f ms)", r2, Quantile(windowRatio, 0),
                  Maximum(windowRatio), m2, mc),
           r2 <= 1.10 && allFiles);
}

void StallFigure(const Options& options, WindowDriver& driver) {
    const ListedBook book = SiteBook(DownloadBookId);
    std::printf(
        "\n[5] Window thread: longest gap between ticks of a 10 ms timer during the "
        "download,\n    FetchTimer and DownloadTimer both running at 100 ms\n");
    std::vector<double> busy, idle;
    for (int i = 1; i <= std::max(3, options.repeat / 2); ++i) {
        const WindowDriver::TimedDownload run = driver.Download(book, true, true);
        // The same timer with nothing running, as long: what the machine alone costs.
        const double quiet = driver.IdleLongestGap(static_cast<int>(run.ms));
        busy.push_back(run.longestGapMs);
        idle.push_back(quiet);
        std::printf(
            "  run %d: download %.0f ms, longest gap %.1f ms (idle window, same time: "
            "%.1f ms)\n",
            i, run.ms, run.longestGapMs, quiet);
    }
    // The machine's own stalls come and go: the idle window's longest gap in
    // this run is the baseline, and what the download adds to it is the figure.
    const double worst = Maximum(busy);
    const double baseline = Maximum(idle);
    const double added = worst - baseline;
    std::printf(
        "  longest gap: busy %.1f ms, idle %.1f ms (over all runs; medians %.1f, %.1f ms);\n"
        "  busy - idle = %.1f ms  (goal <= 10 ms)  %s\n",
        worst, baseline, Median(busy), Median(idle), added, Verdict(added <= 10));
    Report("5 window stall, busy - idle (10 ms timer)", "<= 10 ms",
           Format("%.1f ms (busy %.1f, idle %.1f ms)", added, worst, baseline), added <= 10);
}

// ---------------------------------------------------------------- figure 3

struct WalkTimes {
    double cpuMs = 0;
    double totalMs = 0;
    double firstHundredMsPerRow = 0;
    double lastHundredMsPerRow = 0;
};

WalkTimes TimesOf(Clock::time_point start, const std::vector<Clock::time_point>& rows) {
    WalkTimes t;
    if (rows.size() < 200) {
        return t;
    }
    const std::size_t n = rows.size();
    t.totalMs = MillisBetween(start, rows[n - 1]);
    t.firstHundredMsPerRow = MillisBetween(start, rows[99]) / 100;
    t.lastHundredMsPerRow = MillisBetween(rows[n - 101], rows[n - 1]) / 100;
    return t;
}

// The walk's 3,100 URLs in the order the catalogue job asks for them, fetched
// one after another; a time after each index page, as a row would appear.
WalkTimes FetchesAlone() {
    std::vector<Text> urls;
    std::vector<bool> isRow;
    for (int page = 1; page <= WalkPages; ++page) {
        urls.push_back(CategoryPageUrl("", page));
        isRow.push_back(false);
        for (int i = 0; i < BooksPerListingPage; ++i) {
            const int row = (page - 1) * BooksPerListingPage + i;
            urls.push_back(
                BookIndexUrl(std::to_string(sample_site::FirstBookId + row % WalkBookCycle)));
            isRow.push_back(true);
        }
    }
    std::vector<Clock::time_point> rows;
    rows.reserve(WalkRows);
    const double cpu = ProcessCpuMs();
    const Clock::time_point start = Clock::now();
    for (std::size_t k = 0; k < urls.size(); ++k) {
        const Text page = FetchPage(urls[k]);
        if (isRow[k] && !page.empty()) {
            rows.push_back(Clock::now());
        }
    }
    WalkTimes times = rows.size() == WalkRows ? TimesOf(start, rows) : WalkTimes{};
    times.cpuMs = ProcessCpuMs() - cpu;
    return times;
}

void WalkFigure(const Options& options, WindowDriver& driver) {
    std::printf("\n[3] Category walk: %d listing pages, %d rows, %d fetches\n", WalkPages, WalkRows,
                WalkPages + WalkRows);
    std::printf("  %-4s %12s %12s %12s   ms/row first 100, last 100: window | fetches\n", "run",
                "window", "no-op window", "fetches");
    FetchesAlone();  // warm, not counted
    std::vector<double> window, headless, alone, winFirst, winLast, aloneFirst, aloneLast;
    std::vector<double> windowCpu, windowThreadCpu, headlessCpu, aloneCpu;
    bool complete = true;
    for (int i = 1; i <= std::max(3, options.repeat / 2); ++i) {
        const WindowDriver::TimedWalk walk = driver.CategoryWalk(WalkPages);
        const WalkTimes w = TimesOf(walk.start, walk.rows);
        const HeadlessWalkRun job = HeadlessWalk(WalkPages);
        const WalkTimes h = TimesOf(job.start, job.rows);
        const WalkTimes f = FetchesAlone();
        complete = complete && walk.complete && w.totalMs > 0 && f.totalMs > 0 &&
                   job.rows.size() == WalkRows;
        window.push_back(w.totalMs);
        headless.push_back(h.totalMs);
        alone.push_back(f.totalMs);
        windowCpu.push_back(walk.cpuMs);
        windowThreadCpu.push_back(walk.windowCpuMs);
        headlessCpu.push_back(job.cpuMs);
        aloneCpu.push_back(f.cpuMs);
        winFirst.push_back(w.firstHundredMsPerRow);
        winLast.push_back(w.lastHundredMsPerRow);
        aloneFirst.push_back(f.firstHundredMsPerRow);
        aloneLast.push_back(f.lastHundredMsPerRow);
        std::printf("  %-4d %9.0f ms %9.0f ms %9.0f ms   %.3f, %.3f | %.3f, %.3f\n", i, w.totalMs,
                    h.totalMs, f.totalMs, w.firstHundredMsPerRow, w.lastHundredMsPerRow,
                    f.firstHundredMsPerRow, f.lastHundredMsPerRow);
    }
    std::vector<double> ratios, headlessRatios;
    for (std::size_t i = 0; i < window.size(); ++i) {
        ratios.push_back(window[i] / alone[i]);
        headlessRatios.push_back(headless[i] / alone[i]);
    }
    const double ratio = Median(ratios);
    const double headlessRatio = Median(headlessRatios);
    // Growth from the first hundred rows to the last, judged like the ratio:
    // within each round, then the median of the rounds, so that one round's
    // stall in either hundred does not decide it.
    std::vector<double> growths, aloneGrowths;
    for (std::size_t i = 0; i < winFirst.size(); ++i) {
        growths.push_back(winLast[i] / winFirst[i]);
        aloneGrowths.push_back(aloneLast[i] / aloneFirst[i]);
    }
    const double growth = Median(growths);
    const double aloneGrowth = Median(aloneGrowths);
    std::printf(
        "  median: window %.0f ms, fetches alone %.0f ms -> %.3f, median of the rounds  "
        "(goal <= 1.10)  %s  [ratio of the medians %.3f]\n",
        Median(window), Median(alone), ratio, Verdict(ratio <= 1.10 && complete),
        Median(window) / Median(alone));
    std::printf(
        "  spread of the rounds: window / fetches %.3f-%.3f, no-op window / fetches %.3f-%.3f\n",
        Quantile(ratios, 0), Maximum(ratios), Quantile(headlessRatios, 0), Maximum(headlessRatios));
    std::printf(
        "  ms/row through the window: first hundred %.3f, last hundred %.3f; last / first %.3f, "
        "median of the rounds (fetches alone: %.3f, %.3f; %.3f)\n",
        Median(winFirst), Median(winLast), growth, Median(aloneFirst), Median(aloneLast),
        aloneGrowth);
    std::printf(
        "  the job with a no-op window: %.0f ms -> %.3f, median of the rounds  (goal <= 1.10)  "
        "%s  [ratio of the medians %.3f]\n",
        Median(headless), headlessRatio, Verdict(headlessRatio <= 1.10 && complete),
        Median(headless) / Median(alone));
    std::printf(
        "  CPU time (median): window %.0f ms (of which the window thread %.0f ms), no-op "
        "window %.0f ms, fetches alone %.0f ms\n",
        Median(windowCpu), Median(windowThreadCpu), Median(headlessCpu), Median(aloneCpu));
    // All the window thread did during the walk (rows, their painting, the
    // timer's ticks), shared out over the rows.
    std::vector<double> rowCpuUs;
    for (const double ms : windowThreadCpu) {
        rowCpuUs.push_back(ms * 1000.0 / WalkRows);
    }
    const double perRow = Median(rowCpuUs);
    std::printf(
        "  the window thread's CPU time per row: %.1f us, median of the rounds (%.1f-%.1f)  "
        "(goal <= 10 us)  %s\n",
        perRow, Quantile(rowCpuUs, 0), Maximum(rowCpuUs), Verdict(perRow <= 10 && complete));
    if (!complete) {
        std::printf("  WARNING: some walk did not end with every row and 状态：获取完成\n");
    }
    Report("3 category walk, window / fetches", "<= 1.10",
           Format("%.3f (%.3f-%.3f; medians %.0f / %.0f ms)", ratio, Quantile(ratios, 0),
                  Maximum(ratios), Median(window), Median(alone)),
           ratio <= 1.10 && complete);
    Report("3 window thread CPU per row of the walk", "<= 10 us",
           Format("%.1f us (%.1f-%.1f over the rounds)", perRow, Quantile(rowCpuUs, 0),
                  Maximum(rowCpuUs)),
           perRow <= 10 && complete);
    Report("3 category walk, no-op window / fetches", "<= 1.10",
           Format("%.3f (medians %.0f / %.0f ms)", headlessRatio, Median(headless), Median(alone)),
           headlessRatio <= 1.10 && complete);
    // Flat: the last hundred rows cost no more than the first, within the noise
    // the fetches alone show between the same two hundreds.
    Report("3 ms/row, last 100 / first 100", "flat (~1.0)",
           Format("%.3f (%.3f -> %.3f ms/row; fetches %.3f)", growth, Median(winFirst),
                  Median(winLast), aloneGrowth),
           growth <= std::max(1.10, aloneGrowth * 1.10));
}

// ---------------------------------------------------------------- figure 4

void StopFigure(const Options& options, WindowDriver& driver) {
    const ListedBook book = SiteBook(DownloadBookId);
    std::printf("\n[4] StopJob latency at %d random moments\n", options.stops);
    std::mt19937 random(20240601);
    std::uniform_int_distribution<int> inDownload(0, 149);
    std::uniform_int_distribution<int> inHang(0, 49);
    std::vector<double> download, hang;
    for (int i = 0; i < options.stops; ++i) {
        download.push_back(driver.StopDuringDownload(book, inDownload(random)));
    }
    for (int i = 0; i < options.stops; ++i) {
        hang.push_back(driver.StopDuringHangingFetch(inHang(random)));
    }
    auto line = [](const char* what, const std::vector<double>& v) {
        std::printf(
            "  %-38s median %6.2f ms, p99 %6.2f ms, max %6.2f ms  (goal max < 50 ms)  "
            "%s\n",
            what, Median(v), Quantile(v, 0.99), Maximum(v), Verdict(Maximum(v) < 50));
    };
    line("download (0-150 ms after the command):", download);
    line("fetch that never answers (0-50 ms):", hang);
    Report("4 StopJob during a download", "max < 50 ms",
           Format("med %.2f, p99 %.2f, max %.2f ms", Median(download), Quantile(download, 0.99),
                  Maximum(download)),
           Maximum(download) < 50);
    Report("4 StopJob during a fetch that never answers", "max < 50 ms",
           Format("med %.2f, p99 %.2f, max %.2f ms", Median(hang), Quantile(hang, 0.99),
                  Maximum(hang)),
           Maximum(hang) < 50);
}

// ---------------------------------------------------------------- figure 6

// Runs in a child process of its own, so that nothing else counts in its
// peak: the window alone first, then one case. Prints "BASE PEAK OK" in kB.
int MemoryCase(const std::string& which, const Text& directory) {
    WindowDriver driver(directory);
    const long base = PeakResidentKb();
    bool ok = false;
    if (which == "download") {
        const ListedBook book = SiteBook(DownloadBookId);
        const WindowDriver::TimedDownload run = driver.Download(book, false, false);
        ok = run.asked && run.files == book.chapters;
    } else if (which == "catalogue-huge") {
        ok = driver.FetchById(std::to_string(HugeIndexBookId)) &&
             driver.Window().BookList()->RowCount() == 1 &&
             TextToInt(Utf8ToGbk(
                 driver.Window().BookList()->Cell(0, BookColumn::ChapterCount).toStdString())) ==
                 10000;
    } else if (which == "download-huge") {
        const ListedBook book = SiteBook(HugeIndexBookId);
        const WindowDriver::TimedDownload run = driver.Download(book, false, false);
        ok = run.asked && run.files == book.chapters;
    }
    std::printf("%ld %ld %d\n", base, PeakResidentKb(), ok ? 1 : 0);
    return 0;
}

void MemoryFigure(const Options& options) {
    std::printf(
        "\n[6] Peak resident memory of the program (VmHWM, each case a process of its "
        "own)\n");
    const struct {
        const char* name;
        const char* what;
    } cases[] = {
        {"download", "download of 2,000 chapters"},
        {"catalogue-huge", "catalogue job by id, 10,000-chapter index"},
        {"download-huge", "download job, 10,000-chapter index"},
    };
    for (const auto& c : cases) {
        const std::string out = options.workdir + "/memory-" + c.name + ".txt";
        const int status =
            RunProcess({SelfPath(), "--memory", c.name, "--workdir", options.workdir}, out);
        long base = 0, peak = 0;
        int ok = 0;
        std::ifstream(out) >> base >> peak >> ok;
        const double mb = static_cast<double>(peak) / 1024;
        const bool met = status == 0 && ok == 1 && mb < 80;
        std::printf("  %-44s peak %6.1f MB (window alone %5.1f MB)  (goal < 80 MB)  %s%s\n", c.what,
                    mb, static_cast<double>(base) / 1024, Verdict(met),
                    ok == 1 ? "" : "  [the case did not complete]");
        Report(std::string("6 peak memory, ") + c.what, "< 80 MB",
               Format("%.1f MB (window alone %.1f MB)", mb, static_cast<double>(base) / 1024), met);
    }
}

// ---------------------------------------------------------------- figures 8, 9

constexpr int RoundTripMs = 20;
constexpr int DistantBookId = sample_site::special::ThreeHundredChapters;

// The sample site program: one process 20 ms away and one on loopback, both
// keeping connections alive. The loopback one gives each run's transfer time
// at loopback speed: the limit of a run of n requests one after another on
// one connection is (n + 1) round trips (the connection's own set-up is one)
// plus that time.
struct DistantSites {
    SiteProcess far{SAMPLE_SITE_PROGRAM, {"--rtt", std::to_string(RoundTripMs)}};
    SiteProcess near{SAMPLE_SITE_PROGRAM, {}};
    bool Up() const { return far.Port() != 0 && near.Port() != 0; }
};

double Limit(int requests, double loopbackMs) {
    return (requests + 1) * RoundTripMs + loopbackMs;
}

// One run's time at 20 ms and at loopback speed, and its ratio to the limit.
struct DistantRun {
    double farMs = 0;
    double nearMs = 0;
    double Ratio(int requests) const { return farMs / Limit(requests, nearMs); }
};

std::vector<double> Ratios(const std::vector<DistantRun>& runs, int requests) {
    std::vector<double> ratios;
    for (const DistantRun& run : runs) {
        ratios.push_back(run.Ratio(requests));
    }
    return ratios;
}

template <class Run>
DistantRun AtBothDistances(const DistantSites& sites, const std::string& restoreProxy, Run run) {
    DistantRun times;
    sample_site::UseAsHttpProxy(sites.far.ProxyUrl());
    times.farMs = run(sites.far.ProxyUrl());
    sample_site::UseAsHttpProxy(sites.near.ProxyUrl());
    times.nearMs = run(sites.near.ProxyUrl());
    sample_site::UseAsHttpProxy(restoreProxy);
    return times;
}

// A figure's line; judged lines say whether the median ratio meets 1.05 and
// every run was complete.
void DistanceLine(const char* what, const std::vector<DistantRun>& runs, int requests,
                  const char* goal, bool judged, bool complete) {
    std::vector<double> far, near;
    for (const DistantRun& run : runs) {
        far.push_back(run.farMs);
        near.push_back(run.nearMs);
    }
    const std::vector<double> ratios = Ratios(runs, requests);
    const double ratio = Median(ratios);
    std::printf(
        "  %-28s %6.0f ms at 20 ms (loopback %5.0f ms), limit %6.0f ms -> %.3f, median of the "
        "rounds (spread %.3f-%.3f)%s%s\n",
        what, Median(far), Median(near), Limit(requests, Median(near)), ratio, Quantile(ratios, 0),
        Maximum(ratios), goal, judged ? Verdict(ratio <= 1.05 && complete) : "");
}

void DistanceFigures(const Options& options, const std::string& benchProxy, const Text& directory) {
    const DistantSites sites;
    if (!sites.Up()) {
        std::printf("\n[8, 9] the sample site did not start\n");
        Report("8, 9 at 20 ms", "<= 1.05", "the sample site did not start", false);
        return;
    }
    const int rounds = std::max(3, options.repeat / 2);
    const ListedBook book = SiteBook(DistantBookId);
    const int bookRequests = 1 + book.chapters;
    const Text searched = Gbk("鬼吹灯");
    constexpr int SearchBooks = 7;
    constexpr int WalkPagesAtDistance = 10;
    const int searchRequests = 1 + SearchBooks;
    const int walkRequests = WalkPagesAtDistance * (1 + BooksPerListingPage);
    const std::string curlConfig = options.workdir + "/curl-distant.conf";
    const std::string curlOutput = options.workdir + "/curl-distant";
    WriteCurlConfig(curlConfig, book, curlOutput, 1);

    auto ours = [&](const std::string&) {
        const DownloadRun run = HeadlessDownload(directory, book);
        return run.files == book.chapters ? run.ms : 0;
    };
    auto curl = [&](const std::string& proxy) {
        const DownloadRun run = CurlDownload(proxy, curlConfig, curlOutput);
        return run.files == bookRequests ? run.ms : 0;
    };
    auto rowsAfter = [](const HeadlessWalkRun& run, std::size_t rows) {
        return run.rows.size() == rows ? MillisBetween(run.start, run.rows.back()) : 0;
    };
    auto search = [&](const std::string&) {
        return rowsAfter(HeadlessSearch(searched), SearchBooks);
    };
    auto walk = [&](const std::string&) {
        return rowsAfter(HeadlessWalk(WalkPagesAtDistance),
                         static_cast<std::size_t>(WalkPagesAtDistance) * BooksPerListingPage);
    };

    std::printf(
        "\n[8, 9] At a distance: tools/sample-site --rtt %d, connections kept alive, against one "
        "on loopback;\n        limit = (requests + 1) x %d ms + the same run at loopback speed; "
        "%d rounds\n",
        RoundTripMs, RoundTripMs, rounds);
    // One of each first, not counted.
    AtBothDistances(sites, benchProxy, ours);
    AtBothDistances(sites, benchProxy, search);
    std::vector<DistantRun> download, yardstick, searches, walks;
    for (int i = 1; i <= rounds; ++i) {
        download.push_back(AtBothDistances(sites, benchProxy, ours));
        yardstick.push_back(AtBothDistances(sites, benchProxy, curl));
        searches.push_back(AtBothDistances(sites, benchProxy, search));
        walks.push_back(AtBothDistances(sites, benchProxy, walk));
        std::printf(
            "  round %d: download ours %.0f ms, curl %.0f ms; search %.0f ms; walk %.0f ms\n", i,
            download.back().farMs, yardstick.back().farMs, searches.back().farMs,
            walks.back().farMs);
    }
    bool complete = true;
    for (const auto* runs : {&download, &yardstick, &searches, &walks}) {
        for (const DistantRun& run : *runs) {
            complete = complete && run.farMs > 0 && run.nearMs > 0;
        }
    }
    std::printf("  [8] %d chapters and the index page, %d requests:\n", book.chapters,
                bookRequests);
    const char* goal = "  (goal <= 1.05)  ";
    DistanceLine("download, ours", download, bookRequests, goal, true, complete);
    DistanceLine("download, curl", yardstick, bookRequests, "  (curl keeps its connection)", false,
                 complete);
    std::printf("  [9] the search host and the book host through one proxy connection:\n");
    DistanceLine("search by name, 7 books", searches, searchRequests, goal, true, complete);
    DistanceLine("category walk, 10 pages", walks, walkRequests, goal, true, complete);
    if (!complete) {
        std::printf("  WARNING: some run did not bring every chapter or row\n");
    }
    auto report = [&](const char* figure, const std::vector<DistantRun>& runs, int requests,
                      const std::string& beside) {
        const std::vector<double> ratios = Ratios(runs, requests);
        const double ratio = Median(ratios);
        Report(figure, "<= 1.05",
               Format("%.3f (rounds %.3f-%.3f%s)", ratio, Quantile(ratios, 0), Maximum(ratios),
                      beside.c_str()),
               ratio <= 1.05 && complete);
    };
    report("8 download at 20 ms / limit", download, bookRequests,
           Format("; curl %.3f", Median(Ratios(yardstick, bookRequests))));
    // Both keep one connection: what is left between them is the fetch's own
    // time from one answer to the next request.
    std::vector<double> againstCurl;
    for (std::size_t i = 0; i < download.size(); ++i) {
        againstCurl.push_back(download[i].farMs / yardstick[i].farMs);
    }
    const double oursToCurl = Median(againstCurl);
    Report("8 download at 20 ms, ours / curl", "<= 1.00",
           Format("%.3f (rounds %.3f-%.3f)", oursToCurl, Quantile(againstCurl, 0),
                  Maximum(againstCurl)),
           oursToCurl <= 1.00 && complete);
    report("9 search by name at 20 ms / limit", searches, searchRequests, "");
    report("9 category walk at 20 ms / limit", walks, walkRequests, "");
}

// ---------------------------------------------------------------- figure 10

// The program's command line in a process of its own, downloading the book
// into folder: from its start to its exit.
DownloadRun CommandLineDownload(const ListedBook& book, const std::string& folder) {
    DeleteFolderTree(Utf8ToGbk(folder));
    double cpu = 0;
    const Clock::time_point start = Clock::now();
    // No settings file of the user's: every default.
    const int status = RunProcess({NOVEL_PROGRAM, "--config", "/dev/null", "--quiet", "download",
                                   book.id, "--folder", folder},
                                  {}, &cpu);
    const double ms = MillisBetween(start, Clock::now());
    DownloadRun run{ms, status == 0 ? CountFiles(NativeFolder(Utf8ToGbk(folder), book)) : -1, cpu};
    DeleteFolderTree(Utf8ToGbk(folder));
    return run;
}

void CommandLineFigure(const Options& options, const std::string& proxy) {
    const ListedBook book = SiteBook(DownloadBookId);
    const std::string folder = options.workdir + "/cli-books";
    const std::string curlConfig = options.workdir + "/curl-cli.conf";
    const std::string curlOutput = options.workdir + "/curl-cli";
    // The search by id and the download job each ask for the index page.
    WriteCurlConfig(curlConfig, book, curlOutput, 2);

    std::printf(
        "\n[10] Download of %d chapters by the command line (novel-downloader download, a process "
        "of its own) against curl fetching the same %d pages\n",
        book.chapters, book.chapters + 2);
    // One of each first, not counted.
    CommandLineDownload(book, folder);
    CurlDownload(proxy, curlConfig, curlOutput);
    std::vector<double> ours, curl, ratios, oursCpu, curlCpu;
    bool allFiles = true;
    for (int i = 1; i <= options.repeat; ++i) {
        const DownloadRun a = CommandLineDownload(book, folder);
        const DownloadRun b = CurlDownload(proxy, curlConfig, curlOutput);
        ours.push_back(a.ms);
        curl.push_back(b.ms);
        ratios.push_back(a.ms / b.ms);
        oursCpu.push_back(a.cpuMs);
        curlCpu.push_back(b.cpuMs);
        allFiles = allFiles && a.files == book.chapters && b.files == book.chapters + 2;
        std::printf("  round %d: command line %.0f ms, curl %.0f ms, ratio %.3f   files %d/%d\n", i,
                    a.ms, b.ms, a.ms / b.ms, a.files, b.files);
    }
    const double ratio = Median(ratios);
    std::printf(
        "  command line / curl = %.3f, median of the rounds (spread %.3f-%.3f)  (goal <= 1.05)  "
        "%s  [ratio of the medians %.3f]\n",
        ratio, Quantile(ratios, 0), Maximum(ratios), Verdict(ratio <= 1.05 && allFiles),
        Median(ours) / Median(curl));
    std::printf("  CPU time (median): command line %.0f ms, curl %.0f ms\n", Median(oursCpu),
                Median(curlCpu));
    if (!allFiles) {
        std::printf("  WARNING: some run did not save every chapter\n");
    }
    Report("10 download, command line / curl", "<= 1.05",
           Format("%.3f (rounds %.3f-%.3f)", ratio, Quantile(ratios, 0), Maximum(ratios)),
           ratio <= 1.05 && allFiles);
}

// ---------------------------------------------------------------- main

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--workdir" && hasValue) {
            options.workdir = argv[++i];
        } else if (arg == "--repeat" && hasValue) {
            options.repeat = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--stops" && hasValue) {
            options.stops = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--only" && hasValue) {
            std::stringstream list(argv[++i]);
            std::string item;
            while (std::getline(list, item, ',')) {
                options.only.insert(std::atoi(item.c_str()));
            }
        }
    }
    if (options.workdir.empty()) {
        options.workdir = "/tmp/bench_pipeline_" + std::to_string(::getpid());
    }
    // The file operations take absolute paths only.
    options.workdir = std::filesystem::absolute(options.workdir).string();
    return options;
}

std::string ArgAfter(int argc, char** argv, const std::string& name) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (name == argv[i]) {
            return argv[i + 1];
        }
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--serve") {
        return ServeBenchSite();
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const Options options = ParseOptions(argc, argv);
    CreateFolder(options.workdir);
    // Book folders go in a folder of the benchmark's, never beside the program.
    const Text directory = Utf8ToGbk(options.workdir) + "\\books";
    CreateFolder(directory);

    if (argc > 1 && std::string(argv[1]) == "--export-memory") {
        return ExportMemoryCase(options.workdir);
    }
    const std::string memoryCase = ArgAfter(argc, argv, "--memory");
    if (!memoryCase.empty()) {
        QApplication app(argc, argv);
        return MemoryCase(memoryCase, directory);
    }

    const SiteProcess site(SelfPath());
    if (site.Port() == 0) {
        std::fprintf(stderr, "bench_pipeline: the site did not start\n");
        return 1;
    }
    // Every fetch, ours and the children's, goes through the site as the proxy.
    sample_site::UseAsHttpProxy(site.ProxyUrl());

    QApplication app(argc, argv);
    std::printf("bench_pipeline: site on %s, load average at start %s\n", site.ProxyUrl().c_str(),
                LoadAverage().c_str());
    {
        WindowDriver driver(directory);
        if (options.Wants(1) || options.Wants(2)) {
            DownloadFigures(options, site.ProxyUrl(), driver, directory);
        }
        if (options.Wants(3)) {
            WalkFigure(options, driver);
        }
        if (options.Wants(4)) {
            StopFigure(options, driver);
        }
        if (options.Wants(5)) {
            StallFigure(options, driver);
        }
    }
    if (options.Wants(6)) {
        MemoryFigure(options);
    }
    if (options.Wants(8) || options.Wants(9)) {
        DistanceFigures(options, site.ProxyUrl(), directory);
    }
    if (options.Wants(10)) {
        CommandLineFigure(options, site.ProxyUrl());
    }
    if (options.Wants(13)) {
        for (const FigureLine& line :
             ExportFigure(options.workdir, std::max(3, options.repeat / 2), SelfPath())) {
            Report(line.figure, line.goal, line.measured, line.met);
        }
    }

    std::printf("\nSummary (load average at end %s)\n", LoadAverage().c_str());
    std::printf("  %-48s %-12s %-40s %s\n", "figure", "goal", "measured", "");
    bool all = true;
    for (const Row& row : Summary) {
        std::printf("  %-48s %-12s %-40s %s\n", row.figure.c_str(), row.goal.c_str(),
                    row.measured.c_str(), Verdict(row.met));
        all = all && row.met;
    }
    DeleteFolderTree(directory);
    return all ? 0 : 3;
}
