// Building and showing the message boxes, on the window thread or for a job.
#include "ui/message_boxes.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <memory>
#include <utility>

#include "ui/window_thread.h"
#include "web/job_stop.h"

namespace {

// A Yes/No question that only Yes or No closes: it has no close button, and
// Escape or a close request from the window system does nothing.
class QuestionBox : public QMessageBox {
  public:
    static constexpr Qt::WindowFlags Flags =
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Cancel)) {
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

bool ChoseYes(const QMessageBox* box) {
    return box->clickedButton() != nullptr && box->clickedButton() == box->button(QMessageBox::Yes);
}

bool ShowForJob(JobCalls* calls, BoxKind kind, const QString& text) {
    auto yes = std::make_shared<bool>(false);
    // Touched on the window thread only.
    auto shown = std::make_shared<QPointer<QMessageBox>>();
    // The box lives on the window thread: a stop queues its closing there,
    // behind the box itself, and that is applied even after the job's end.
    std::stop_callback closeOnStop(CurrentJobStop(), [calls, shown] {
        calls->QueueChange({}, [shown] {
            if (*shown) {
                (*shown)->done(QDialog::Rejected);
            }
        });
    });
    const bool answered = calls->Await([yes, shown, kind, text](const Reply& reply) {
        // Without owner and modality: only the job waits for the answer.
        QMessageBox* box = MakeBox(kind, text, nullptr, Qt::NonModal);
        *shown = box;
        // The connection keeps the reply, and with it the job's wait, until
        // the box is answered or closed.
        QObject::connect(box, &QDialog::finished, box, [reply, yes, box] {
            *yes = ChoseYes(box);
            reply->MarkAnswered();
            box->deleteLater();
        });
        box->show();
    });
    return answered && *yes;
}

}  // namespace

QMessageBox* MakeBox(BoxKind kind, const QString& text, QWidget* parent,
                     Qt::WindowModality modality) {
    QMessageBox* box = kind == BoxKind::Question ? new QuestionBox : new QMessageBox;
    box->setParent(parent, box->windowFlags());
    box->setWindowModality(modality);
    if (kind == BoxKind::Question) {
        // After the modality, which puts the close button back.
        box->setWindowFlags(QuestionBox::Flags);
    }
    box->setWindowTitle(QStringLiteral("信息："));
    // Book names and titles come from the site: never read them as markup, and
    // cut a huge one short rather than lay out megabytes in a dialog.
    constexpr int MaxShownLength = 2000;
    box->setTextFormat(Qt::PlainText);
    box->setText(text.size() <= MaxShownLength ? text
                                               : text.left(MaxShownLength) + QStringLiteral("…"));
    switch (kind) {
        case BoxKind::Message:
            box->setIcon(QMessageBox::NoIcon);
            box->setStandardButtons(QMessageBox::Ok);
            break;
        case BoxKind::Info:
            box->setIcon(QMessageBox::Information);
            box->setStandardButtons(QMessageBox::Ok);
            break;
        case BoxKind::Question:
            box->setIcon(QMessageBox::Question);
            box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box->setDefaultButton(QMessageBox::Yes);
            break;
    }
    // The buttons speak the interface's language whatever the system's is.
    for (const auto& [button, caption] :
         {std::pair{QMessageBox::Ok, "确定"}, std::pair{QMessageBox::Yes, "是(&Y)"},
          std::pair{QMessageBox::No, "否(&N)"}}) {
        if (QAbstractButton* shown = box->button(button); shown != nullptr) {
            shown->setText(QString::fromUtf8(caption));
        }
    }
    return box;
}

bool ShowBox(QWidget* window, JobCalls* calls, BoxKind kind, const QString& text) {
    if (!calls->OnWindowThread()) {
        return ShowForJob(calls, kind, text);
    }
    // Modal for the main window only, so that a job's question, a window of
    // its own, can still be answered meanwhile.
    const QPointer<QMessageBox> box = MakeBox(kind, text, window, Qt::WindowModal);
    box->exec();
    if (box.isNull()) {
        return false;  // went with the window
    }
    const bool yes = ChoseYes(box);
    delete box;
    return yes;
}
