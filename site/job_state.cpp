// Start-up and exit of the shared job record.
#include "site/job_state.h"

namespace {

// Gives the memory back, not only the length.
void Free(Text& text) {
    Text().swap(text);
}

// Every text field and both lists end up empty; the integers and the job thread are not touched
// here.
void FreeTexts(JobState& state) {
    for (Text* text :
         {&state.BookFolder, &state.BookName, &state.HitCountText, &state.BookId, &state.Author,
          &state.ChapterCountText, &state.CategoryName, &state.CategorySlug, &state.AuthorId}) {
        Free(*text);
    }
    state.ChapterIds = TextList();
    state.ChapterTitles = TextList();
}

}  // namespace

void InitialiseJobState(JobState& state) {
    state.DoneCount = 0;
    state.TotalCount = 0;
    state.CurrentRow = 0;
    state.PageCount = 0;
    state.LastRequestEnd = {};
    state.WorkerThread.reset();
    FreeTexts(state);
}

void ReleaseJobState(JobState& state) {
    FreeTexts(state);
}

int DonePercent(const JobState& state) {
    // TotalCount is read once, so the zero test and the divisor see the same total even while the
    // job changes it.
    const std::int32_t total = state.TotalCount;
    if (total == 0) {
        return 0;
    }
    const double quotient = static_cast<double>(state.DoneCount) / static_cast<double>(total);
    // The cast cuts toward zero: 3 of 8 gives 0.375, then 37.5, then 37.
    return static_cast<int>(quotient * 100.0);
}
