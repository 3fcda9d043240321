// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QDialog>
#include <QFont>

class QCheckBox;
class QFontComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace qor {

// "字体设置": face, size, styles and colour of the chat font, with a preview
// in the chosen colour. The colour comes from a colour dialog opened by
// "颜色". Lives on the GUI thread.
class TfrmChatFont : public QDialog {
    Q_OBJECT
public:
    TfrmChatFont(const QFont &font, const QColor &colour, QWidget *parent = nullptr);

    QFont chosenFont() const;
    QColor chosenColour() const { return m_colour; }
    void setColour(const QColor &colour);
    // Opens the colour dialog ("dlgFontColor") over this one, without blocking.
    void chooseColour();

private:
    void updatePreview();

    // The face stays as stored (宋体 where no such font is installed) until one is picked.
    QString m_family;
    QColor m_colour;
    QFontComboBox *cbFontName = nullptr;
    QSpinBox *sbFontSize = nullptr;
    QCheckBox *cbBold = nullptr;
    QCheckBox *cbItalic = nullptr;
    QCheckBox *cbUnderline = nullptr;
    QCheckBox *cbStrikeOut = nullptr;
    QPushButton *btnFontColor = nullptr;
    QLabel *lblPreview = nullptr;
};

} // namespace qor
