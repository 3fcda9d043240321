// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractListModel>
#include <QStringList>

namespace qor {

// `AdList`: the advertisements whose pictures are present, one line
// "picture file name=value" each, in the order they arrived. Filled only by
// the advertising download; read by the chat windows. Lives on the main thread.
class TAdList : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    void add(const QString &line);
    void clear();
    const QStringList &lines() const { return m_lines; }
    bool isEmpty() const { return m_lines.isEmpty(); }

    // The picture file name of a line: the text before its first "=".
    static QString nameOf(const QString &line);

private:
    QStringList m_lines;
};

} // namespace qor
