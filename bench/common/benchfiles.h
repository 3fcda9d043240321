// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>
#include <utility>

// Helpers of the file-transfer benchmarks: test data on disk, shell
// baselines and the CPU a process used.
namespace qor::bench {

// Writes dirty pages out, so that one measurement's write-back does not land on the next.
void flushDisk();
// A TCP port free on 127.0.0.1 just now.
quint16 freePort();
// mib MiB of random data, no two MiB alike.
void makeBigFile(const QString &path, qint64 mib);
// files files of kib KiB below root, 500 to a subfolder.
void makeFolder(const QString &root, int files, int kib);
// Files and bytes below root.
std::pair<qint64, qint64> census(const QString &root);
// Seconds from starting both shell commands until the receiving one ends; fatal when either fails.
double timedPipe(const QString &receiver, const QString &sender);
// CPU seconds (user + system) process pid used so far; ownCpu() for this process.
double processCpu(qint64 pid);
double ownCpu();
// CPU seconds used by this process's children (and theirs) that have been waited for.
double childrenCpu();

} // namespace qor::bench
