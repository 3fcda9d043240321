// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QMenu;
class QTableView;

namespace qor {

class TDirectory;
class TImportStatus;

// The "分机列表" page: the extension list, sorted by a click on a column, with
// its pop-up menu (template, import, export, clear).
class TAgentPage : public QWidget {
    Q_OBJECT
public:
    explicit TAgentPage(TDirectory &directory, QWidget *parent = nullptr);

    QTableView *list() const { return lvMyAgent; }
    QMenu *menu() const { return pmAgent; }
    TImportStatus *importStatus() const { return m_importStatus; }

    void N39Click();
    void N12Click();
    void N18Click();
    void N37Click();

private:
    TDirectory &m_directory;
    QTableView *lvMyAgent = nullptr;
    QMenu *pmAgent = nullptr;
    TImportStatus *m_importStatus = nullptr;
};

} // namespace qor
