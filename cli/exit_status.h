// The command line's exit statuses, as its help and manual page state them.
#pragma once

enum class ExitStatus {
    Whole = 0,       // every book whole, every search answered
    Usage = 1,       // a bad command line or settings file
    NotFetched = 2,  // a book or a search the site gave nothing for
    Incomplete = 3,  // some chapters of a book are missing
};

// The exit status of a run stopped by a signal: 130 for SIGINT, 143 for SIGTERM.
inline int StoppedBySignal(int signal) {
    return 128 + signal;
}

// The status of two books together: a book not fetched at all weighs most.
inline ExitStatus Worse(ExitStatus a, ExitStatus b) {
    const auto weight = [](ExitStatus s) {
        return s == ExitStatus::NotFetched   ? 3
               : s == ExitStatus::Incomplete ? 2
               : s == ExitStatus::Usage      ? 1
                                             : 0;
    };
    return weight(a) >= weight(b) ? a : b;
}
