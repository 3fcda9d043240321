// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <memory>

namespace qor::test {

// An Xvfb of this test on the first free display number from 140, made the
// process's DISPLAY while it lives. Keys are pressed on it with xdotool.
class PrivateDisplay {
public:
    PrivateDisplay();
    ~PrivateDisplay();
    // The server runs and xdotool is installed.
    bool up() const;
    bool press(const QString &keys) const;

private:
    std::unique_ptr<QProcess> m_server;
    QString m_display;
    QByteArray m_previous;
};

} // namespace qor::test
