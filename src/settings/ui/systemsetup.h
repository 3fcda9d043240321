// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QImage>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QKeySequenceEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace qor {

class TQorClient;
class THeadImages;

// "系统设置": the own card, the personal photo and the system settings.
// Changes take effect on OK; the card is stored and announced. Made once and
// shown again on every use. Lives on the GUI thread.
class TfrmSystemSetup : public QDialog {
    Q_OBJECT
public:
    // program: what the autostart entry starts.
    TfrmSystemSetup(TQorClient &client, THeadImages &heads, const QString &program, QWidget *parent = nullptr);

    // Shows the dialog (restored and in front) with the stored card and settings.
    void open();
    // OK: validates, saves and closes; false when validation kept it open.
    bool btnOKClick();
    // "上传头像", "上传照片", "清除照片".
    void Label11Click();
    void Label8Click();
    void Label12Click();

    // Built-in head n is item n - 2; the custom head follows them.
    static constexpr int kFirstHead = 2;
    static constexpr int kLastHead = 72;
    static constexpr int kCustomItem = kLastHead - kFirstHead + 1;

protected:
    // Closing in any way brings the next window forward.
    void done(int result) override;
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void LoadOwnCard();
    void LoadSettingsPage();
    void SaveHeadFiles();
    void SaveOwnCard();
    void SaveSettingsPage();
    void showPage(int index);
    void cbbHeadChange(int index);
    void AddCustomHead(const QImage &image);
    // Own key + three digits, differing (ignoring case) from the name in use.
    QString newPictureName(const QString &prefix, const QString &inUse) const;
    void applyColours();

    TQorClient &m_client;
    THeadImages &m_heads;
    QString m_program;

    bool m_customHead = false;
    QString m_customHeadBase; // the custom head's name: "0" + own key + digits + ".bmp"
    int m_headIndex = 0;
    QImage m_customImage;
    QString m_photoFile;
    QImage m_photo;

    QToolButton *btn1 = nullptr;
    QToolButton *btn4 = nullptr;
    QToolButton *btn5 = nullptr;
    QStackedWidget *m_pages = nullptr;

    QCheckBox *cbAutoRun = nullptr;
    QCheckBox *cbRunMin = nullptr;
    QCheckBox *cbAllUp = nullptr;
    QCheckBox *cbCloseMin = nullptr;
    QCheckBox *cbGlint = nullptr;
    QCheckBox *cbPopuMsg = nullptr;
    QCheckBox *cbNoteOnline = nullptr;
    QLineEdit *edtShowTime = nullptr;
    QKeySequenceEdit *edtMsgHotKey = nullptr;
    QKeySequenceEdit *edtCopyfrmHotKey = nullptr;

    QLineEdit *edtName = nullptr;
    QComboBox *cbbSex = nullptr;
    QDateEdit *dedtBrith = nullptr;
    QComboBox *cbbDepartment = nullptr;
    QComboBox *cbbHead = nullptr;
    QLabel *Label11 = nullptr;
    QPlainTextEdit *mmDepict = nullptr;
    QLineEdit *edtHomePhone = nullptr;
    QLineEdit *edtOfficePhoto = nullptr;
    QLineEdit *edtSim = nullptr;
    QLineEdit *edtFax = nullptr;
    QLineEdit *edtMail = nullptr;
    QPlainTextEdit *mmMemo = nullptr;
    QListWidget *lstLove = nullptr;

    QLabel *Image1 = nullptr;
    QLabel *Label8 = nullptr;
    QLabel *Label12 = nullptr;

    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
};

} // namespace qor
