// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "update/core/updatercommandline.h"

#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QProcess;

namespace qor {

class THttpClient;
class TFileSendClient;
class TPrivatePackage;

// The updater's window: waits for the client to end, downloads the package
// and its signed manifest, copies the package where only this user can reach
// it and runs that copy only when the manifest's signature holds, names it
// with its size and SHA-256 and offers a version newer than the client's,
// then starts the client again. Every wait is a timer; the window stays responsive.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    // args: the command line without the program name; folder: where the
    // package lands (the updater's own folder); publicKey: the key packages
    // must be signed with.
    TForm1(const QStringList &args, const QString &folder, const QString &publicKey, QWidget *parent = nullptr);
    ~TForm1() override;

    QString packageFile() const { return m_package; }
    QString tempFile() const { return m_package + QStringLiteral("_Temp"); }
    // Why the last run failed ("下载失败", "改名失败", "签名无效", …); empty when it did not.
    QString failureReason() const { return m_failure; }
    // The length of one wait step (100 ms); tests shorten it.
    void setStepMs(int ms) { m_step.setInterval(ms); }
    // Called after the package was checked, just before it starts (tests change the download's path here).
    void setBeforeRunHook(std::function<void()> hook) { m_beforeRun = std::move(hook); }

signals:
    // The flow is over and the window closes.
    void finished();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void FormActivate();
    void waitStep();
    void startDownload();
    void startNextDownload();
    void downloadDone(bool ok);
    void checkPackage();
    void installPackage();
    void packageStep();
    void restartClient();
    void fail(const QString &reason);
    void end();
    void removeFiles();
    bool startTransfer(const QString &source, const QString &target);

    QLabel *Lbl_Show = nullptr;
    QProgressBar *Pb_Show = nullptr;
    THttpClient *m_http = nullptr;
    TFileSendClient *m_files = nullptr;
    QProcess *m_packageProcess = nullptr;
    std::unique_ptr<TPrivatePackage> m_private;
    std::function<void()> m_beforeRun;
    QTimer m_step;
    TUpdaterArgs m_args;
    QString m_folder;
    QString m_publicKey;
    QString m_package;
    QString m_failure;
    enum class Stage { Idle, Waiting, Package, Manifest, ManifestSignature, Installing, Done } m_stage = Stage::Idle;
    int m_installSteps = 0;
    bool m_activated = false;
};

} // namespace qor
