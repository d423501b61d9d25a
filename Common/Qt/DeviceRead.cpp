/*
 * Both other readers rest on ReadUpTo's loop and judge a short read by the count it returns.
 */
#include "Common/Qt/DeviceRead.h"

#include <QtCore/QIODevice>

qint64 ReadUpTo(QIODevice& device, void* to, qint64 n)
{
    char* const out = static_cast<char*>(to);
    qint64 total = 0;
    while (total < n) {
        const qint64 got = device.read(out + total, n - total);
        if (got <= 0)
            break; // the end, or a failed device
        total += got;
    }
    return total;
}

QByteArray ReadAtMost(QIODevice& device, qint64 n)
{
    // A negative n gives an empty array; if 4 of 10 bytes arrive, truncate drops the 6
    // uninitialized ones.
    QByteArray bytes(int(qMax<qint64>(0, n)), Qt::Uninitialized);
    bytes.truncate(int(ReadUpTo(device, bytes.data(), bytes.size())));
    return bytes;
}

bool ReadExactly(QIODevice& device, void* to, qint64 n)
{
    return ReadUpTo(device, to, n) == n;
}
