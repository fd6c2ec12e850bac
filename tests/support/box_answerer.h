// Message boxes in the Qt tests: the one open now, and an answerer that
// answers every box as it opens (one that opens modally on the window thread
// too, from inside its own event loop) and keeps the texts it answered.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <utility>

// The visible message box, if any.
inline QMessageBox* OpenBox() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

class BoxAnswerer : public QObject {
  public:
    // The button to press, chosen by the box's text; a box without that
    // button gets OK.
    using Choice = std::function<QMessageBox::StandardButton(const QString& text)>;

    explicit BoxAnswerer(QMessageBox::StandardButton button)
        : BoxAnswerer([button](const QString&) { return button; }) {}
    explicit BoxAnswerer(Choice choice) : choice_(std::move(choice)) {
        connect(&poll_, &QTimer::timeout, this, [this] {
            if (QMessageBox* box = OpenBox()) {
                texts_ << box->text();
                QAbstractButton* button = box->button(choice_(box->text()));
                (button != nullptr ? button : box->button(QMessageBox::Ok))->click();
            }
        });
        poll_.start(10);
    }

    // The texts of the boxes answered, in order.
    const QStringList& Texts() const { return texts_; }

  private:
    Choice choice_;
    QTimer poll_;
    QStringList texts_;
};
