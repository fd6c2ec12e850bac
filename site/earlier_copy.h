// The book the user had, while a new download of it runs. It moves aside,
// within the same parent, in one rename, so that no failure loses part of it,
// and stays there until the download ends or stops: it is deleted when the
// new folder holds every chapter, and comes back under its name when the new
// one holds none. Otherwise it stays beside the new one as
// "待删除的旧版《…》", a name no book folder has (each begins with 《); a
// number in brackets tells apart two that wait. What cannot be deleted of it
// stays there too. A symbolic link moves and goes as the link itself: what
// it points to stays as it is.
#pragma once

#include "site/job_state.h"

class EarlierCopy {
  public:
    // The book folder is state.BookFolder; the chapters saved and expected are
    // state.DoneCount and state.TotalCount.
    explicit EarlierCopy(const JobState& state) : state_(state) {}
    // Settles it, also when a stop unwinds the job.
    ~EarlierCopy() { Settle(); }
    EarlierCopy(const EarlierCopy&) = delete;
    EarlierCopy& operator=(const EarlierCopy&) = delete;

    // Moves the book folder aside and makes an empty one in its place; false,
    // with nothing changed, when either fails.
    bool MoveAside();

    // Deletes it or puts it back, as the chapters saved say; gives the path
    // where it still waits, for the user to be told, empty when there is none.
    Text Settle();

  private:
    const JobState& state_;
    Text aside_;
};
