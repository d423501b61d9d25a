#include "Common/Qt/NonVolatileStorageManager.h"

#include "VNNet/Core/DebugTrace.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

cNonVolatileStorageManager::cNonVolatileStorageManager(QString filePath, qint64 size, bool zero, bool alignTo8)
    : mSizeOfSRAM(size)
    , mAlignTo8(alignTo8)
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

    const qint64 length = mFile->size();
    const bool resized = length < mSizeOfSRAM;
    if (!Reserve(length))
        return false;

    // Mapped by our own call rather than QFile::map: the sanitizers take no note of what the Qt
    // libraries map and unmap (ThreadSanitizer is told to ignore their calls), and would take the
    // new image for whatever memory last lay at its addresses.
    void* image =
        ::mmap(nullptr, static_cast<size_t>(mSizeOfSRAM), PROT_READ | PROT_WRITE, MAP_SHARED, mFile->handle(), 0);
    if (image == MAP_FAILED) {
        const int error = errno;
        DEBUG_ERR_TRACE("SRAM Mapping Failed: %s", std::strerror(error));
        return false;
    }
    mStartAddress = static_cast<UBYTE*>(image);
    mNextFreeAddress = mStartAddress;
    if (zero || resized)
        std::memset(mStartAddress, 0, static_cast<size_t>(mSizeOfSRAM));
    return true;
}

bool cNonVolatileStorageManager::Reserve(qint64 length)
{
    // The image's pages get their disk space here, for real: a page of a shared mapping that the
    // disk has no room for ends the process (SIGBUS) when it is first touched, read or written.
    // A file grown by a plain resize has no such space, nor has one left sparse by a start that
    // ended that way. Reserving keeps every byte the file holds; a short file is extended.
    int error = 0;
    do
        error = ::posix_fallocate(mFile->handle(), 0, static_cast<off_t>(mSizeOfSRAM));
    while (error == EINTR);
    if (error == 0)
        return true;
    mOutOfSpace = error == ENOSPC || error == EDQUOT || error == EFBIG;
    // What a failed reservation took of a short file is given back; its bytes are kept.
    if (length < mSizeOfSRAM && ::ftruncate(mFile->handle(), static_cast<off_t>(length)) != 0) {
        const int truncateError = errno;
        DEBUG_ERR_TRACE("Could not restore SRAM File %s to %lld bytes: %s", qUtf8Printable(mFile->fileName()),
                        static_cast<long long>(length), std::strerror(truncateError));
    }
    DEBUG_ERR_TRACE("Could not reserve %lld bytes for SRAM File %s: %s", static_cast<long long>(mSizeOfSRAM),
                    qUtf8Printable(mFile->fileName()), std::strerror(error));
    return false;
}

cNonVolatileStorageManager::~cNonVolatileStorageManager()
{
    if (mStartAddress) {
        Flush();
        ::munmap(mStartAddress, static_cast<size_t>(mSizeOfSRAM));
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

bool cNonVolatileStorageManager::Flush()
{
    if (!mStartAddress)
        return true;
    // The image is a shared mapping: msync is what writes it to the file.
    if (::msync(mStartAddress, static_cast<size_t>(mSizeOfSRAM), MS_SYNC) != 0) {
        const int error = errno;
        DEBUG_ERR_TRACE("Failed to flush NonVolatileStorage! Err: %d, - %s - %s", error, std::strerror(error),
                        qUtf8Printable(mFile->fileName()));
        return false;
    }
    return true;
}

void* cNonVolatileStorageManager::AllocateBBSRAM(unsigned long size)
{
    // No object asks for more than the whole image: such a request is a fault of its caller,
    // refused without moving the later cells out of the image.
    if (mSizeOfSRAM <= 0 || static_cast<unsigned long long>(size) > static_cast<unsigned long long>(mSizeOfSRAM)) {
        DEBUG_ERR_TRACE("Non-volatile cell of %lu bytes refused: larger than the image of %lld bytes", size,
                        static_cast<long long>(mSizeOfSRAM));
        return nullptr;
    }
    if (mStartAddress && !mImageFull) {
        // Offsets, not pointers, so that a huge request cannot wrap the arithmetic.
        qint64 offset = mNextFreeAddress - mStartAddress;
        if (mAlignTo8)
            offset = (offset + 7) & ~qint64(7);
        if (offset <= mSizeOfSRAM &&
            static_cast<unsigned long long>(size) <= static_cast<unsigned long long>(mSizeOfSRAM - offset)) {
            UBYTE* cell = mStartAddress + offset;
            mNextFreeAddress = cell + size;
            return cell;
        }
    }
    if (!mImageFull) {
        // Reported once: from here on every cell is volatile, and saying so per cell would
        // flood the log with one line per setting of the unit.
        mImageFull = true;
        DEBUG_ERR_TRACE("Alloccation out of range. Size = %lu", size);
        DEBUG_ERR_TRACE("mNextFreeAddress = %llX, mStartAddress = %llX, mSizeOfSRAM = %llX",
                        static_cast<unsigned long long>(reinterpret_cast<quintptr>(mNextFreeAddress)),
                        static_cast<unsigned long long>(reinterpret_cast<quintptr>(mStartAddress)),
                        static_cast<unsigned long long>(mSizeOfSRAM));
        DEBUG_ERR_TRACE("Non-volatile cells from here on are not kept across restarts");
    }
    return AllocateVolatileCell(size);
}

bool cNonVolatileStorageManager::SetAllocatedBytes(qint64 offset)
{
    if (!mStartAddress)
        return false;
    if (offset < 0 || offset > mSizeOfSRAM) {
        DEBUG_ERR_TRACE("Non-volatile allocation point %lld outside the image of %lld bytes",
                        static_cast<long long>(offset), static_cast<long long>(mSizeOfSRAM));
        return false;
    }
    mNextFreeAddress = mStartAddress + offset;
    return true;
}

void* cNonVolatileStorageManager::AllocateVolatileCell(unsigned long size)
{
    // At least one byte, so that every cell has an address of its own.
    const unsigned long bytes = size ? size : 1;
    mVolatileCells.emplace_back(new UBYTE[bytes]());
    const auto start = reinterpret_cast<quintptr>(mVolatileCells.back().get());
    mVolatileRanges[start] = start + bytes;
    return mVolatileCells.back().get();
}

bool cNonVolatileStorageManager::IsVolatileCell(const void* address) const
{
    const auto at = reinterpret_cast<quintptr>(address);
    auto cell = mVolatileRanges.upper_bound(at);
    if (cell == mVolatileRanges.begin())
        return false;
    --cell;
    return at < cell->second;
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

bool cNonVolatileStorageManager::AreSentinelsCorrect(UWORD* startSentinel, UWORD expectedStart, UWORD* endSentinel,
                                                     UWORD expectedEnd, const char*)
{
    // An object with a cell that is not kept has no settings of its own to find: it takes its
    // defaults. Nothing is zeroed, as its cells need not be neighbours in memory.
    if (IsVolatileCell(startSentinel) || IsVolatileCell(endSentinel))
        return false;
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
    for (const auto& range : mVolatileRanges)
        std::memset(reinterpret_cast<void*>(range.first), 0, range.second - range.first);
}
