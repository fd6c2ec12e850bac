// The three message boxes, all captioned "信息：".
//
// Asked on the window thread, a box belongs to the main window and is modal
// for it alone: input to the window waits for the answer, while timers, the
// operations of a running job and a job's own open question go on. Asked on
// a job thread, the box goes through the job's queue of window calls: it is
// shown on the window thread without owner and without modality, and only
// the job waits, for the answer or for its stop; a stop closes the box.
#pragma once

#include <QString>
#include <Qt>

class JobCalls;
class QMessageBox;
class QWidget;

enum class BoxKind {
    Message,   // OK, no icon
    Info,      // OK, information icon
    Question,  // Yes and No, question icon; neither a close button nor Escape answers it
};

// Shows a box for the calling thread (see above) over window, whose job calls
// go through calls. True when Yes was chosen.
bool ShowBox(QWidget* window, JobCalls* calls, BoxKind kind, const QString& text);

// A new box of the kind, not shown yet; the caller (or parent) owns it.
QMessageBox* MakeBox(BoxKind kind, const QString& text, QWidget* parent,
                     Qt::WindowModality modality);
