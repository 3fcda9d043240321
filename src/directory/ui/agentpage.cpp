// SPDX-License-Identifier: GPL-3.0-or-later
#include "directory/ui/agentpage.h"

#include "directory/core/directory.h"
#include "directory/ui/directorydialogs.h"
#include "directory/ui/importstatus.h"
#include "widgets/gradientheader.h"

#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <QVBoxLayout>

namespace qor {

// The page is a table over the directory's extension model, with sorting driven by header clicks,
// a context menu, and an import status strip below the table.
TAgentPage::TAgentPage(TDirectory &directory, QWidget *parent) : QWidget(parent), m_directory(directory)
{
    setObjectName(QStringLiteral("frmAgent"));
    TExtensionList &model = directory.extensionList();
    lvMyAgent = new QTableView(this);
    lvMyAgent->setObjectName(QStringLiteral("lvMyAgent"));
    // The view shows the directory's own model and the page holds the directory by reference, so
    // the directory must outlive the page.
    lvMyAgent->setModel(&model);
    lvMyAgent->setShowGrid(true);
    lvMyAgent->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvMyAgent->setSelectionMode(QAbstractItemView::SingleSelection);
    lvMyAgent->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvMyAgent->verticalHeader()->hide();
    lvMyAgent->verticalHeader()->setDefaultSectionSize(20);
    PaintGradientHeader(lvMyAgent);
    QHeaderView *header = lvMyAgent->horizontalHeader();
    header->setSectionsClickable(true);
    header->setStretchLastSection(true);
    // The row-number column is there only to sort by; it takes no room.
    header->setMinimumSectionSize(0);
    header->resizeSection(TExtensionList::CaptionColumn, 0);
    // Fixed resize mode keeps the user from dragging the zero-width column back open.
    header->setSectionResizeMode(TExtensionList::CaptionColumn, QHeaderView::Fixed);
    // Sized for the narrow main window; the state takes what is left.
    header->resizeSection(TExtensionList::DepartmentColumn, 70);
    header->resizeSection(TExtensionList::EmployeeColumn, 60);
    header->resizeSection(TExtensionList::ExtensionColumn, 50);
    // Sorting is left to the model. Each header click passes the column index to columnClicked,
    // and the view's own sorting is never turned on.
    connect(header, &QHeaderView::sectionClicked, this, [&model](int column) { model.columnClicked(column); });

    pmAgent = new QMenu(this);
    pmAgent->setObjectName(QStringLiteral("pmAgent"));
    // Adds an action with an object name and connects it to a member slot. The object names are
    // what let the context-menu handler below look an action up again.
    const auto item = [this](const char *name, const QString &text, void (TAgentPage::*slot)()) {
        QAction *a = pmAgent->addAction(text);
        a->setObjectName(QLatin1StringView(name));
        connect(a, &QAction::triggered, this, slot);
    };
    item("N39", QStringLiteral("分机模板"), &TAgentPage::N39Click);
    pmAgent->addSeparator();
    item("N12", QStringLiteral("导入分机列表"), &TAgentPage::N12Click);
    item("N18", QStringLiteral("导出分机列表"), &TAgentPage::N18Click);
    pmAgent->addSeparator();
    item("N37", QStringLiteral("清空分机列表"), &TAgentPage::N37Click);
    lvMyAgent->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lvMyAgent, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The import entry is enabled or disabled each time the menu opens, depending on whether
        // the directory is running an import. It relies on an action named N12, which is added
        // above.
        pmAgent->findChild<QAction *>(QStringLiteral("N12"))->setEnabled(!m_directory.importRunning());
        pmAgent->popup(lvMyAgent->viewport()->mapToGlobal(pos));
    });
    // This status strip reacts only to extension imports.
    m_importStatus = new TImportStatus(directory, TDirectoryImport::Extensions, this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(lvMyAgent);
    layout->addWidget(m_importStatus);
}

void TAgentPage::N39Click()
{
    saveDirectoryTemplate(window(), TDirectoryTemplate::Agent);
}

void TAgentPage::N12Click()
{
    // A cancelled dialog gives an empty path, and a path made only of spaces is treated the same
    // way.
    const QString path = chooseSpreadsheetToOpen(window());
    if (path.trimmed().isEmpty())
        return;
    m_importStatus->start(path);
}

void TAgentPage::N18Click()
{
    const std::optional<TSpreadsheetChoice> choice = chooseSpreadsheetToSave(window(), QStringLiteral("分机列表"));
    if (!choice)
        return;
    // extensionExportPath decides the final file name from the chosen path and filter. The export
    // then runs synchronously under the busy cursor, and its notice is shown.
    const QString path = TDirectory::extensionExportPath(choice->path, choice->xlsxFilter);
    showDirectoryNotice(withBusyCursor([&] { return m_directory.ExportAgents(path); }));
}

void TAgentPage::N37Click()
{
    // The user is asked before clearing, and the outcome is shown as a hint whether it succeeded
    // or failed.
    if (!askDirectoryQuestion(QStringLiteral("确定清空分机列表？")))
        return;
    showDirectoryHint(m_directory.ClearAgents() ? QStringLiteral("分机列表清空成功！")
                                                : QStringLiteral("分机列表清空失败！"));
}

} // namespace qor
