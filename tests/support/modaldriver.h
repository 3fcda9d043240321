// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

class QWidget;

// Answering the modal windows a GUI test opens: each helper polls the active
// modal window on the event loop the window's own exec() runs.
namespace qor::test {

// Each modal window that opens is handed to drive until drive returns true.
void answerModal(const std::function<bool(QWidget *)> &drive);

// Drives modal windows while it lives (answerModal's poll, owned).
class ModalDriver {
public:
    explicit ModalDriver(QObject *poll) : m_poll(poll) {}
    ModalDriver(ModalDriver &&other) noexcept : m_poll(other.m_poll) { other.m_poll = nullptr; }
    ModalDriver(const ModalDriver &) = delete;
    ~ModalDriver() { delete m_poll.data(); }

private:
    QPointer<QObject> m_poll;
};
// As answerModal, for as long as the driver lives.
[[nodiscard]] ModalDriver driveModal(const std::function<bool(QWidget *)> &drive);
// Answers the next message box with OK or Esc, recording its text.
void answerMessageBox(bool ok, QString *text = nullptr);
// Answers the next message boxes in turn (OK or Esc), appending their texts.
void answerMessageBoxes(const QList<bool> &answers, QStringList *texts);
// Chooses path in the next file dialog (or cancels it when path is empty).
void answerFileDialog(const QString &path);
// Answers the next file dialogs in turn, one path each.
void answerFileDialogs(const QStringList &paths);

// Records what the desktop would open, once registered for a scheme with
// QDesktopServices::setUrlHandler(scheme, &recorder, "open").
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

} // namespace qor::test
