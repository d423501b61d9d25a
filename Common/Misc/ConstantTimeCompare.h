#pragma once

#include <QtCore/QByteArray>

/// Whether a and b hold the same bytes, in a time that depends only on their lengths, not on
/// where they first differ: for secrets (salted login hashes, login tokens) that a peer could
/// otherwise guess byte by byte from how fast it is refused. Any thread.
bool ConstantTimeEquals(const QByteArray& a, const QByteArray& b);
