#pragma once

#include "VNNet/Core/VNTypes.h"

#include <QtCore/QString>
#include <QtCore/QtGlobal>

class QFile;

/// The unit's battery-backed RAM, kept as a file mapped into memory: unit objects take cells
/// from it at construction, in a fixed order, and use them as plain memory; writes reach the
/// file through the shared mapping. Owned by the unit's root; created before and deleted after
/// every unit object. Takes no locks: cells are allocated on one thread during construction and
/// each is then used only by its owner.
class cNonVolatileStorageManager
{
public:
    /// Opens (creating folders and file as needed) and maps the first `size` bytes of filePath.
    /// A new or short file is extended to `size` and zeroed; a longer one keeps its extra bytes.
    /// With `zero` the image is zeroed in any case. On failure reports and has no image.
    cNonVolatileStorageManager(QString filePath, qint64 size, bool zero, bool alignTo8);
    virtual ~cNonVolatileStorageManager();
    cNonVolatileStorageManager(const cNonVolatileStorageManager&) = delete;
    cNonVolatileStorageManager& operator=(const cNonVolatileStorageManager&) = delete;

    /// The next cell of `size` bytes (at a multiple of 8 when aligning). Returns null and reports
    /// when the cell would not fit in the image or there is no image: a cell never lies outside
    /// the mapping, so callers must test the result and keep defaults in their own memory when
    /// it is null. A failed request does not move the allocation point.
    void* AllocateBBSRAM(unsigned long size);

    /// True when both sentinels hold their expected values. Otherwise zeroes every byte from the
    /// start sentinel up to (not including) the end sentinel and returns false; then the owner
    /// writes its defaults and both sentinels. Sentinels outside the image (or null) give false
    /// and zero nothing. `name` is not used.
    bool AreSentinelsCorrect(UWORD* startSentinel, UWORD expectedStart, UWORD* endSentinel, UWORD expectedEnd,
                             const char* name);

    /// Zeroes the whole image; the allocation point stays where it is.
    void Reset();

    bool HasImage() const { return mStartAddress != nullptr; }
    qint64 SizeOfSRAM() const { return mSizeOfSRAM; }
    UBYTE* StartAddress() const { return mStartAddress; }
    /// Bytes allocated so far, alignment gaps included.
    qint64 AllocatedBytes() const { return mNextFreeAddress - mStartAddress; }

private:
    bool OpenAndMap(const QString& filePath, bool zero);
    bool Contains(const void* address, qint64 length) const;

    qint64 mSizeOfSRAM;
    UBYTE* mStartAddress = nullptr;
    UBYTE* mNextFreeAddress = nullptr;
    QFile* mFile = nullptr;
    bool mAlignTo8;
};
