// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>

namespace qor {

// A point in local time counted in days since 1899-12-30; the fraction is the
// time of day. This is the date-time of the wire records and of the store.
struct TDateTime {
    double value = 0.0;

    TDateTime() = default;
    explicit constexpr TDateTime(double days) : value(days) {}

    static TDateTime fromDateTime(const QDateTime &local);
    static TDateTime now();
    // Reads "yyyy-mm-dd hh:mm:ss" (the stored form); invalid text gives an
    // invalid result (isValid() false).
    static TDateTime fromText(const QString &text, bool *ok = nullptr);

    QDateTime toDateTime() const;
    // "yyyy-mm-dd hh:mm:ss", whole seconds, as statements and the store write it.
    QString toText() const;

    bool isZero() const { return value == 0.0; }
    auto operator<=>(const TDateTime &) const = default;
};

} // namespace qor
