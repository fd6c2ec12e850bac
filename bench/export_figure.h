// Figure 13 of the pipeline benchmark: the EPUB export of the 10,000-chapter
// book against zip(1) compressing the same chapter files into one archive,
// and the export's peak memory.
#pragma once

#include <string>
#include <vector>

namespace bench {

// One line of the benchmark's summary.
struct FigureLine {
    std::string figure, goal, measured;
    bool met = false;
};

// Saves the book in workdir, prints the figure's lines and gives its summary.
// self is this program, run again as `--export-memory` for the peak.
std::vector<FigureLine> ExportFigure(const std::string& workdir, int rounds,
                                     const std::string& self);

// The body of `--export-memory`: saves the book in a folder of workdir,
// exports it once, and prints "BASE PEAK OK" in kB (the peak resident set
// before the export and at its end) for ExportFigure to read.
int ExportMemoryCase(const std::string& workdir);

}  // namespace bench
