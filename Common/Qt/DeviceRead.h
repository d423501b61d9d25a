#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QtGlobal>

class QIODevice;

// Reading files and streams: a read may hand over fewer bytes than asked for (a socket, a pipe,
// a device that passes data on in pieces) without the data having ended, so every reader loops
// until it has what it needs or the device has no more.

/// Reads up to n bytes into to; returns how many arrived (fewer only when the data ended or the
/// device failed).
qint64 ReadUpTo(QIODevice& device, void* to, qint64 n);

/// Up to n bytes; fewer only when the data ended or the device failed.
QByteArray ReadAtMost(QIODevice& device, qint64 n);

/// Exactly n bytes into to, or false.
bool ReadExactly(QIODevice& device, void* to, qint64 n);
