// SPDX-License-Identifier: GPL-3.0-or-later
#include "directory/ui/importstatus.h"

#include "directory/ui/directorydialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

namespace qor {

// The strip starts hidden. Both signals come from the shared directory and carry the import kind,
// so strips for different kinds can listen to the same directory.
TImportStatus::TImportStatus(TDirectory &directory, TDirectoryImport kind, QWidget *parent)
    : QWidget(parent), m_directory(directory), m_kind(kind)
{
    setObjectName(QStringLiteral("importStatus"));
    m_label = new QLabel(this);
    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    m_bar->setMaximumHeight(12);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(m_label);
    layout->addWidget(m_bar, 1);
    hide();
    connect(&directory, &TDirectory::importProgress, this, &TImportStatus::progressed);
    connect(&directory, &TDirectory::importFinished, this, &TImportStatus::finished);
}

void TImportStatus::start(const QString &path)
{
    // When StartImport refuses, the hint is the only feedback. Otherwise progress and the final
    // message arrive later through the directory's signals.
    if (!m_directory.StartImport(m_kind, path))
        showDirectoryHint(QStringLiteral("正在导入，请稍候。"));
}

// Signals for other import kinds are ignored. A total of 0 marks the reading phase, and the range
// 0..0 turns the bar into a busy indicator. Otherwise, for example, stored 250 and total 1000 show
// "正在导入 250/1000" with the bar a quarter full.
void TImportStatus::progressed(TDirectoryImport kind, int stored, int total)
{
    if (kind != m_kind)
        return;
    if (total == 0) {
        m_label->setText(QStringLiteral("正在读取…"));
        m_bar->setRange(0, 0); // how long a file takes to read is not known ahead
    } else {
        m_label->setText(QStringLiteral("正在导入 %1/%2").arg(stored).arg(total));
        m_bar->setRange(0, total);
        m_bar->setValue(stored);
    }
    show();
}

void TImportStatus::finished(TDirectoryImport kind, const TDirectoryNotice &notice)
{
    if (kind != m_kind)
        return;
    // The strip is hidden before the notice, and the notice itself appears only when it has text.
    hide();
    showDirectoryNotice(notice);
}

} // namespace qor
