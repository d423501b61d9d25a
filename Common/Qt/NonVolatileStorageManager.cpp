#include "Common/Qt/NonVolatileStorageManager.h"

#include "VNNet/Core/DebugTrace.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <sys/mman.h>

#include <cerrno>
#include <cstring>

cNonVolatileStorageManager::cNonVolatileStorageManager(QString filePath, qint64 size, bool zero, bool alignTo8)
    : mSizeOfSRAM(size), mAlignTo8(alignTo8)
{
    if (!OpenAndMap(filePath, zero)) {
        mStartAddress = nullptr;
        mNextFreeAddress = nullptr;
    }
}

bool cNonVolatileStorageManager::OpenAndMap(const QString& filePath, bool zero)
{
    QDir().mkpath(QFileInfo(filePath).absolutePath());

    mFile = new QFile(filePath);
    if (!mFile->open(QIODevice::ReadWrite)) {
        DEBUG_ERR_TRACE("Could not create SRAM File: %s\n%s", qUtf8Printable(filePath),
                        qUtf8Printable(mFile->errorString()));
        return false;
    }
    if (mSizeOfSRAM <= 0) {
        DEBUG_ERR_TRACE("SRAM Mapping Failed");
        return false;
    }

    bool resized = false;
    if (mFile->size() < mSizeOfSRAM) {
        // Mapping past the end of the file would fault on first touch, so a failed resize
        // leaves the manager without an image.
        if (!mFile->resize(mSizeOfSRAM)) {
            DEBUG_ERR_TRACE("Could not resize SRAM File: %s\n%s", qUtf8Printable(filePath),
                            qUtf8Printable(mFile->errorString()));
            return false;
        }
        mFile->close();
        if (!mFile->open(QIODevice::ReadWrite)) {
            DEBUG_ERR_TRACE("Could not re-open file %s", qUtf8Printable(filePath));
            return false;
        }
        resized = true;
    }

    mStartAddress = mFile->map(0, mSizeOfSRAM);
    if (!mStartAddress) {
        DEBUG_ERR_TRACE("SRAM Mapping Failed");
        return false;
    }
    mNextFreeAddress = mStartAddress;
    if (zero || resized)
        std::memset(mStartAddress, 0, static_cast<size_t>(mSizeOfSRAM));
    return true;
}

cNonVolatileStorageManager::~cNonVolatileStorageManager()
{
    if (mStartAddress) {
        // The image is a shared mapping: msync is what writes it to the file.
        if (::msync(mStartAddress, static_cast<size_t>(mSizeOfSRAM), MS_SYNC) != 0) {
            const int error = errno;
            DEBUG_ERR_TRACE("Failed to flush NonVolatileStorage! Err: %d, - %s - %s", error, std::strerror(error),
                            qUtf8Printable(mFile->fileName()));
        }
        mFile->unmap(mStartAddress);
        mStartAddress = nullptr;
    }
    if (mFile) {
        if (mFile->isOpen() && !mFile->flush())
            DEBUG_ERR_TRACE("Failed to flush NonVolatileStorage! Err: %d, - %s - %s", static_cast<int>(mFile->error()),
                            qUtf8Printable(mFile->errorString()), qUtf8Printable(mFile->fileName()));
        mFile->close();
        delete mFile;
        mFile = nullptr;
    }
}

void* cNonVolatileStorageManager::AllocateBBSRAM(unsigned long size)
{
    if (!mStartAddress) {
        DEBUG_ERR_TRACE("Alloccation out of range. Size = %lu", size);
        return nullptr;
    }
    // Offsets, not pointers, so that a huge request cannot wrap the arithmetic.
    qint64 offset = mNextFreeAddress - mStartAddress;
    if (mAlignTo8)
        offset = (offset + 7) & ~qint64(7);
    if (offset > mSizeOfSRAM || static_cast<unsigned long long>(size) > static_cast<unsigned long long>(mSizeOfSRAM - offset)) {
        DEBUG_ERR_TRACE("Alloccation out of range. Size = %lu", size);
        DEBUG_ERR_TRACE("mNextFreeAddress = %llX, mStartAddress = %llX, mSizeOfSRAM = %llX",
                        static_cast<unsigned long long>(reinterpret_cast<quintptr>(mNextFreeAddress)),
                        static_cast<unsigned long long>(reinterpret_cast<quintptr>(mStartAddress)),
                        static_cast<unsigned long long>(mSizeOfSRAM));
        return nullptr;
    }
    UBYTE* cell = mStartAddress + offset;
    mNextFreeAddress = cell + size;
    return cell;
}

bool cNonVolatileStorageManager::Contains(const void* address, qint64 length) const
{
    if (!mStartAddress || !address || length < 0)
        return false;
    const auto* byte = static_cast<const UBYTE*>(address);
    const auto start = reinterpret_cast<quintptr>(mStartAddress);
    const auto at = reinterpret_cast<quintptr>(byte);
    return at >= start && at - start <= static_cast<quintptr>(mSizeOfSRAM) &&
           static_cast<quintptr>(length) <= static_cast<quintptr>(mSizeOfSRAM) - (at - start);
}

bool cNonVolatileStorageManager::AreSentinelsCorrect(UWORD* startSentinel, UWORD expectedStart,
                                                     UWORD* endSentinel, UWORD expectedEnd, const char*)
{
    if (!Contains(startSentinel, sizeof(UWORD)) || !Contains(endSentinel, sizeof(UWORD)) ||
        reinterpret_cast<UBYTE*>(endSentinel) < reinterpret_cast<UBYTE*>(startSentinel)) {
        DEBUG_ERR_TRACE("Sentinels do not lie in the non-volatile image");
        return false;
    }
    // memcpy: without alignment a sentinel may sit at an odd address.
    UWORD start = 0;
    UWORD end = 0;
    std::memcpy(&start, startSentinel, sizeof start);
    std::memcpy(&end, endSentinel, sizeof end);
    if (start == expectedStart && end == expectedEnd)
        return true;
    auto* from = reinterpret_cast<UBYTE*>(startSentinel);
    std::memset(from, 0, static_cast<size_t>(reinterpret_cast<UBYTE*>(endSentinel) - from));
    return false;
}

void cNonVolatileStorageManager::Reset()
{
    if (mStartAddress)
        std::memset(mStartAddress, 0, static_cast<size_t>(mSizeOfSRAM));
}
