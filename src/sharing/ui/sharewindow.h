// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QButtonGroup;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTreeView;
class QSortFilterProxyModel;

namespace qor {

class TQorClient;
class TShareCatalogue;

// The file sharing window: the local catalogue and every colleague's by
// category, adding, re-filing and deleting own shares, downloading any entry
// into a chosen place. Created once; closing hides it. It observes and
// commands the session's catalogue service. Lives on the GUI thread.
class TFrm_Share : public QWidget {
    Q_OBJECT
public:
    static constexpr int kListCount = 6;

    explicit TFrm_Share(TQorClient &session, QWidget *parent = nullptr);
    ~TFrm_Share() override;

    // The window of the program, once one is created; null before.
    static TFrm_Share *instance();
    // Shows the window (restored and raised); a hidden one starts a new listing.
    void showShare();

    // The category new shares get.
    QString currentCategory() const { return m_category; }
    // Adds a path with the current category, as the buttons and drops do.
    void addPath(const QString &path);

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWidgets();
    void selectCategory(int tag);
    void refresh();
    void linkClicked(int sourceRow, int link);
    void changeCategory(int sourceRow);
    void deleteShare(int sourceRow);
    void startDownload(int sourceRow);
    void downloadEnded(int code);
    void btnDownloadClick();

    TQorClient &m_session;
    TShareCatalogue &m_shares;
    QString m_category;

    QButtonGroup *m_categoryButtons = nullptr;
    QStackedWidget *m_stack = nullptr;
    QTreeView *m_lists[kListCount] = {};
    QSortFilterProxyModel *m_filters[kListCount] = {};
    QPushButton *btnAddFolder = nullptr;
    QPushButton *btnAddFile = nullptr;
    QPushButton *btnRefresh = nullptr;
    QPushButton *btnClose = nullptr;
    QWidget *pnlDownload = nullptr;
    QLabel *lblDownState = nullptr;
    QLabel *lblDownName = nullptr;
    QProgressBar *pbDownload = nullptr;
    QPushButton *btnDownload = nullptr;
};

} // namespace qor
