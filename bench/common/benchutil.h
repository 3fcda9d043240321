// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>
#include <vector>

class QRandomGenerator;

namespace qor::bench {

// The middle value (the upper one of an even count); 0 for none.
double median(std::vector<double> v);
// A positive integer from the environment, else fallback (sizes of a run).
int envInt(const char *name, int fallback);
// The value below which a share p (0..1) of v lies; 0 for none.
double percentile(std::vector<double> v, double p);
// Resident memory of process pid (0: this process) in MiB; 0 when unknown.
double rssMiB(qint64 pid = 0);
// The most resident memory process pid (0: this process) has had, in MiB; 0 when unknown.
double peakRssMiB(qint64 pid = 0);

// "prefix.name value unit" and "prefix.name.ratio value" lines, flushed at once
// so a run cut short still shows what it measured.
void printFigure(const char *prefix, const char *name, double value, const char *unit);
void printRatio(const char *prefix, const char *name, double value);

// A message's content in the stored form, about 300 characters: 100 bytes of
// GBK text, each written "$" + two hex digits; withWord appends "qor".
QString storedContent(QRandomGenerator &rng, bool withWord);

} // namespace qor::bench
