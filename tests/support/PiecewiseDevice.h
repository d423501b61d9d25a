#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QIODevice>

#include <algorithm>
#include <cstring>

namespace vntest {

/// A read-only device over bytes that hands out at most a few of them per read, as a pipe, a
/// socket or a slow file system may: a reader that takes one short read for the end of the data
/// fails on it. Unbuffered, so that Qt's own buffer does not gather the pieces for the reader.
class cPiecewiseDevice : public QIODevice
{
public:
    cPiecewiseDevice(const QByteArray& bytes, qint64 piece)
        : mBytes(bytes)
        , mPiece(std::max<qint64>(1, piece))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return mBytes.size() - mAt + QIODevice::bytesAvailable(); }
    /// Reads handed out so far.
    int Reads() const { return mReads; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = std::min({maxSize, mPiece, qint64(mBytes.size()) - mAt});
        if (n <= 0)
            return mAt >= mBytes.size() ? -1 : 0;
        std::memcpy(data, mBytes.constData() + mAt, size_t(n));
        mAt += n;
        ++mReads;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray mBytes;
    qint64 mPiece;
    qint64 mAt = 0;
    int mReads = 0;
};

} // namespace vntest
