// SPDX-License-Identifier: GPL-3.0-or-later
#include "tform1.h"

#include "httpclient.h"
#include "privatepackage.h"
#include "processes.h"

#include "files/core/filesendclient.h"
#include "update/core/packagesignature.h"
#include "update/core/updatelist.h"
#include "update/core/updatelog.h"
#include "update/core/updatemanifest.h"
#include "update/core/updateversion.h"
#include "widgets/msgdlg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QProgressBar>
#include <QScreen>

namespace qor {

namespace {
constexpr int kUpdatePurpose = 99;

QString temp(const QString &file)
{
    return file + QStringLiteral("_Temp");
}

// A small downloaded file, or nothing when it is missing or larger than limit.
QByteArray readSmall(const QString &path, qint64 limit)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(limit + 1);
}

QString reasonFor(PackageCheck check)
{
    switch (check) {
    case PackageCheck::Valid:
        break;
    case PackageCheck::Unsigned:
        return QStringLiteral("签名无效");
    case PackageCheck::WrongFile:
        return QStringLiteral("文件与签名不符");
    case PackageCheck::NotNewer:
        return QStringLiteral("版本不比当前版本新");
    }
    return {};
}
} // namespace

TForm1::TForm1(const QStringList &args, const QString &folder, const QString &publicKey, QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_args(ParseUpdaterArgs(args)),
      m_folder(folder), m_publicKey(publicKey)
{
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(QStringLiteral("Qor更新中......"));
    setFixedSize(392, 93);
    Lbl_Show = new QLabel(QStringLiteral("正在等待程序结束......"), this);
    Lbl_Show->setObjectName(QStringLiteral("Lbl_Show"));
    Lbl_Show->setGeometry(16, 18, 360, 24);
    Lbl_Show->setAlignment(Qt::AlignCenter);
    QFont font = Lbl_Show->font();
    font.setPixelSize(24);
    font.setBold(true);
    font.setItalic(true);
    Lbl_Show->setFont(font);
    Lbl_Show->setStyleSheet(QStringLiteral("color: rgb(70, 120, 200);"));
    Pb_Show = new QProgressBar(this);
    Pb_Show->setObjectName(QStringLiteral("Pb_Show"));
    Pb_Show->setGeometry(16, 56, 360, 16);
    Pb_Show->setTextVisible(false);
    if (QScreen *screen = this->screen())
        move(screen->geometry().center() - rect().center());

    m_http = new THttpClient(this);
    connect(m_http, &THttpClient::workBegin, this,
            [this](qint64 total) { Pb_Show->setMaximum(int(qMin<qint64>(total, INT_MAX))); });
    connect(m_http, &THttpClient::work, this,
            [this](qint64 bytes) { Pb_Show->setValue(int(qMin<qint64>(bytes, Pb_Show->maximum()))); });
    connect(m_http, &THttpClient::done, this, [this](int result) { downloadDone(result == THttpClient::Finished); });

    m_files = new TFileSendClient(TFileSendClient::Options::updater(), this);
    connect(m_files, &TFileSendClient::OnBegin, this, [this](const QString &, const QString &, qint64 total, int, int) {
        Pb_Show->setMaximum(int(qMin<qint64>(total, INT_MAX)));
    });
    connect(m_files, &TFileSendClient::OnProgress, this,
            [this](const QString &, const QString &, qint64 bytes, int, int) {
                Pb_Show->setValue(int(qMin<qint64>(bytes, Pb_Show->maximum())));
            });
    connect(m_files, &TFileSendClient::OnEnd, this,
            [this](const QString &, const QString &, int code, int, int) { downloadDone(code == 1); });

    m_step.setInterval(100);
    connect(&m_step, &QTimer::timeout, this, [this] {
        if (m_stage == Stage::Waiting)
            waitStep();
        else if (m_stage == Stage::Installing)
            packageStep();
    });
}

TForm1::~TForm1() = default;

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_activated) {
        m_activated = true;
        QTimer::singleShot(0, this, &TForm1::FormActivate);
    }
}

void TForm1::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(182, 217, 243));
    g.setColorAt(1, QColor(84, 154, 199));
    p.fillRect(rect(), g);
    p.setPen(Qt::black);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TForm1::FormActivate()
{
    if (m_args.valid) {
        // The package lands in this folder under a plain name, whatever the arguments say.
        QString name = m_args.packageName;
        if (m_args.mode == 2)
            name = name.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
        if (IsPlainFileName(name))
            m_package = QDir(m_folder).absoluteFilePath(name);
        else
            m_args.valid = false;
    }
    if (!m_args.valid) {
        end();
        return;
    }
    Pb_Show->setMaximum(100);
    Pb_Show->setValue(0);
    Lbl_Show->setText(QStringLiteral("正在等待程序结束......"));
    m_stage = Stage::Waiting;
    waitStep();
    m_step.start();
}

void TForm1::waitStep()
{
    if (IsProcessRunning(m_args.waitFor)) {
        Pb_Show->setValue(Pb_Show->value() >= Pb_Show->maximum() ? 0 : Pb_Show->value() + 1);
        return;
    }
    m_step.stop();
    startDownload();
}

bool TForm1::startTransfer(const QString &source, const QString &target)
{
    if (m_args.mode == 1)
        return m_http->start(QUrl(m_args.address + source), target);
    return m_files->Start(m_args.address, m_args.port, source, target, kUpdatePurpose, 0);
}

void TForm1::startDownload()
{
    Pb_Show->setValue(0);
    Lbl_Show->setText(QStringLiteral("正在下载更新程序......"));
    removeFiles(); // leftovers of an earlier run
    m_stage = Stage::Package;
    if (!startTransfer(m_args.packageName, tempFile()))
        fail(QStringLiteral("下载失败"));
}

// After the package: its manifest, then the manifest's signature.
void TForm1::startNextDownload()
{
    const QString manifest = ManifestFileOf(m_package);
    const bool started = m_stage == Stage::Package ? startTransfer(ManifestFileOf(m_args.packageName), temp(manifest))
                                                   : startTransfer(SignatureFileOf(ManifestFileOf(m_args.packageName)),
                                                                   temp(SignatureFileOf(manifest)));
    m_stage = m_stage == Stage::Package ? Stage::Manifest : Stage::ManifestSignature;
    if (!started)
        fail(QStringLiteral("下载失败"));
}

void TForm1::downloadDone(bool ok)
{
    if (m_stage != Stage::Package && m_stage != Stage::Manifest && m_stage != Stage::ManifestSignature)
        return;
    if (!ok) {
        // A package without its signed manifest is a failed download.
        fail(QStringLiteral("下载失败"));
        return;
    }
    if (m_stage != Stage::ManifestSignature) {
        startNextDownload();
        return;
    }
    checkPackage();
}

void TForm1::checkPackage()
{
    const QString manifest = ManifestFileOf(m_package);
    const QString signature = SignatureFileOf(manifest);
    // The bytes checked are the private copy's, and that copy is what runs.
    m_private = std::make_unique<TPrivatePackage>();
    if (!m_private->copyFrom(tempFile(), QFileInfo(m_package).fileName())) {
        fail(QStringLiteral("复制失败"));
        return;
    }
    // The running version is read from the client's program (its version marker), never from the list.
    const PackageCheck check = CheckPackage(
        readSmall(temp(manifest), kMaxManifestBytes), readSmall(temp(signature), 64), m_publicKey,
        ReadFileVersion(m_args.waitFor), QFileInfo(m_package).fileName(), m_private->size(), m_private->sha256());
    if (check != PackageCheck::Valid) {
        fail(reasonFor(check));
        return;
    }
    // What was downloaded stays in the update folder as the record of this update.
    if (!QFile::rename(tempFile(), m_package) || !QFile::rename(temp(manifest), manifest) ||
        !QFile::rename(temp(signature), signature)) {
        fail(QStringLiteral("改名失败"));
        return;
    }
    installPackage();
}

void TForm1::installPackage()
{
    Pb_Show->setMaximum(200);
    Pb_Show->setValue(10);
    Lbl_Show->setText(QStringLiteral("正在解压更新文件......"));
    // The package runs in its folder (its own working directory; the updater's stays as it is).
    if (!QFileInfo(m_folder).isDir()) {
        fail(QStringLiteral("改变目录失败"));
        return;
    }
    if (m_beforeRun)
        m_beforeRun();
    m_stage = Stage::Installing;
    m_installSteps = 0;
    m_packageProcess = new QProcess(this);
    m_packageProcess->setWorkingDirectory(m_folder);
    m_packageProcess->setProcessChannelMode(QProcess::ForwardedChannels);
    // Where the program lives that the package replaces: the folder of the program waited for.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QOR_INSTALL_DIR"), QFileInfo(m_args.waitFor).absolutePath());
    env.insert(QStringLiteral("QOR_PROGRAM"), QFileInfo(m_args.waitFor).absoluteFilePath());
    m_packageProcess->setProcessEnvironment(env);
    // The private copy runs, so a self-unpacking package reads its own bytes from there too ($0).
    m_packageProcess->start(m_private->path(), {});
    m_step.start();
}

void TForm1::packageStep()
{
    ++m_installSteps;
    if (m_installSteps == 10) // about a second after unpacking began
        Pb_Show->setValue(20);
    else if (m_installSteps > 10)
        Pb_Show->setValue(Pb_Show->value() >= Pb_Show->maximum() ? 20 : Pb_Show->value() + 1);
    // About five seconds at least, then as long as the package runs; how it
    // ended is not examined: the client is started either way.
    if (m_packageProcess->state() == QProcess::NotRunning && m_packageProcess->error() == QProcess::FailedToStart) {
        // For example a temporary folder mounted without execution: said, not passed off as an update.
        fail(QStringLiteral("启动失败"));
        return;
    }
    if (m_installSteps < 50 || m_packageProcess->state() != QProcess::NotRunning)
        return;
    m_step.stop();
    AppendUpdateLog(m_folder, QStringLiteral("updater: %1 ran, exit code %2")
                                  .arg(LogText(m_args.packageName))
                                  .arg(m_packageProcess->exitCode()));
    m_private.reset();
    restartClient();
    end();
}

void TForm1::restartClient()
{
    QProcess::startDetached(m_args.restart, {}, QFileInfo(m_args.restart).absolutePath());
}

void TForm1::fail(const QString &reason)
{
    m_failure = reason;
    AppendUpdateLog(m_folder, QStringLiteral("updater: %1 failed: %2").arg(LogText(m_args.packageName), reason));
    m_stage = Stage::Done;
    m_step.stop();
    m_http->stop();
    m_private.reset();
    removeFiles();
    // The box names the cause, so a bad signature does not pass for a network failure.
    if (ShowMessageBox(QStringLiteral("更新信息失败（%1），是否执行旧程序？").arg(reason), QStringLiteral("失败"),
                       IconInformation, ButtonsOkCancel))
        restartClient();
    end();
}

void TForm1::end()
{
    m_stage = Stage::Done;
    close();
    emit finished();
}

void TForm1::removeFiles()
{
    if (m_package.isEmpty())
        return;
    const QString manifest = ManifestFileOf(m_package);
    const QString signature = SignatureFileOf(manifest);
    for (const QString &f : {m_package, tempFile(), manifest, temp(manifest), signature, temp(signature)})
        QFile::remove(f);
}

} // namespace qor
