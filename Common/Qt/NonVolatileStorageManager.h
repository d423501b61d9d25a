#pragma once

#include "VNNet/Core/VNTypes.h"

#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <map>
#include <memory>
#include <vector>

class QFile;

/// The unit's battery-backed RAM, kept as a file mapped into memory: unit objects take cells
/// from it at construction, in a fixed order, and use them as plain memory; writes reach the
/// file through the shared mapping. Owned by the unit's root; created before and deleted after
/// every unit object. Takes no locks: cells are allocated on one thread during construction and
/// each is then used only by its owner.
class cNonVolatileStorageManager
{
public:
    /// Opens (creating folders and file as needed) and maps the first `size` bytes of filePath,
    /// once their disk space is reserved. A new or short file is extended to `size` and zeroed; a
    /// longer one keeps its extra bytes. With `zero` the image is zeroed in any case. On failure
    /// reports and has no image; a file whose space cannot be had keeps its bytes and length.
    cNonVolatileStorageManager(QString filePath, qint64 size, bool zero, bool alignTo8);
    virtual ~cNonVolatileStorageManager();
    cNonVolatileStorageManager(const cNonVolatileStorageManager&) = delete;
    cNonVolatileStorageManager& operator=(const cNonVolatileStorageManager&) = delete;

    /// The next cell of `size` bytes (at a multiple of 8 when aligning). A cell that the image
    /// cannot hold (no image, or the image is full) is still a zeroed block of `size` bytes that
    /// the manager owns, only not kept across restarts; the first such cell is reported, and
    /// every later cell is one too, so that no object keeps part of its cells in the image.
    /// Null, reported, only for a request larger than the whole image.
    void* AllocateBBSRAM(unsigned long size);

    /// True when both sentinels hold their expected values. Otherwise zeroes every byte from the
    /// start sentinel up to (not including) the end sentinel and returns false; then the owner
    /// writes its defaults and both sentinels. A sentinel in a cell that is not kept gives false
    /// and zeroes nothing (its object starts from its defaults every time); sentinels outside any
    /// cell (or null) give false, reported, and zero nothing. `name` is not used.
    bool AreSentinelsCorrect(UWORD* startSentinel, UWORD expectedStart, UWORD* endSentinel, UWORD expectedEnd,
                             const char* name);

    /// Writes the image to its file and waits until it is there; false, reported, when that
    /// fails. True without an image (nothing to keep).
    bool Flush();

    /// Zeroes the whole image and the cells that are not kept; the allocation point stays.
    void Reset();

    bool HasImage() const { return mStartAddress != nullptr; }
    /// Whether there is no image because the disk (or the process's file-size limit) has no room
    /// for it.
    bool OutOfSpace() const { return mOutOfSpace; }
    qint64 SizeOfSRAM() const { return mSizeOfSRAM; }
    UBYTE* StartAddress() const { return mStartAddress; }
    /// Bytes allocated in the image so far, alignment gaps included.
    qint64 AllocatedBytes() const { return mNextFreeAddress - mStartAddress; }
    /// Moves the allocation point to offset bytes from the start, so that a layout rebuilt from
    /// a remembered point takes the same cells again. False without an image and, reported, for
    /// an offset outside it; nothing moves then.
    bool SetAllocatedBytes(qint64 offset);
    /// Whether address lies in a cell that is not kept across restarts.
    bool IsVolatileCell(const void* address) const;
    /// Cells handed out that are not kept across restarts.
    size_t VolatileCellCount() const { return mVolatileCells.size(); }

private:
    bool OpenAndMap(const QString& filePath, bool zero);
    /// Takes the disk space of the image's bytes of the open file, which was length bytes long;
    /// false, reported, when it cannot.
    bool Reserve(qint64 length);
    bool Contains(const void* address, qint64 length) const;
    /// A zeroed block that stands in for a cell the image cannot hold.
    void* AllocateVolatileCell(unsigned long size);

    qint64 mSizeOfSRAM;
    UBYTE* mStartAddress = nullptr;
    UBYTE* mNextFreeAddress = nullptr;
    QFile* mFile = nullptr;
    bool mAlignTo8;
    /// Set by the first cell the image could not hold; every later cell is volatile too.
    bool mImageFull = false;
    bool mOutOfSpace = false;
    std::vector<std::unique_ptr<UBYTE[]>> mVolatileCells;
    std::map<quintptr, quintptr> mVolatileRanges; // start -> end (exclusive) of each volatile cell
};
