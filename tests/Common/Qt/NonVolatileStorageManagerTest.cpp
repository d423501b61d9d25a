#include "Common/Qt/NonVolatileStorageManager.h"

#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new vntest::cTemporaryHome);

constexpr qint64 kTwoMiB = 2 * 1024 * 1024;

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

/// A unit object as the unit builds them: start sentinel, its settings, end sentinel; on a
/// failed sentinel check it writes its defaults and then both sentinels.
struct sSettingsObject
{
    static constexpr UWORD kStart = 0x5A17;
    static constexpr UWORD kEnd = 0xE11D;
    static constexpr ULONG kDefaultGain = 0x01020304;

    UWORD* start = nullptr;
    ULONG* gain = nullptr;
    UBYTE* mute = nullptr;
    UWORD* end = nullptr;
    bool hadOwnSettings = false;

    explicit sSettingsObject(cNonVolatileStorageManager& storage)
    {
        start = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
        gain = static_cast<ULONG*>(storage.AllocateBBSRAM(sizeof(ULONG)));
        mute = static_cast<UBYTE*>(storage.AllocateBBSRAM(sizeof(UBYTE)));
        end = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
        hadOwnSettings = storage.AreSentinelsCorrect(start, kStart, end, kEnd, "settings");
        if (!hadOwnSettings) {
            *gain = kDefaultGain;
            *mute = 0;
            *start = kStart;
            *end = kEnd;
        }
    }
};

class NonVolatileStorage : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(mDir.isValid()); }

    std::unique_ptr<cNonVolatileStorageManager> Open(qint64 size = kTwoMiB, bool zero = false)
    {
        return std::make_unique<cNonVolatileStorageManager>(mPath, size, zero, true);
    }

    QTemporaryDir mDir;
    // A folder that does not exist yet: the manager creates it.
    QString mPath = mDir.path() + QStringLiteral("/Data/Unit/NonVolatile/NonVolatileRamFile");
};

TEST_F(NonVolatileStorage, NewFileIsTwoMiBOfZeroAndEveryObjectTakesItsDefaults)
{
    {
        auto storage = Open();
        ASSERT_TRUE(storage->HasImage());
        sSettingsObject first(*storage);
        sSettingsObject second(*storage);
        EXPECT_FALSE(first.hadOwnSettings);
        EXPECT_FALSE(second.hadOwnSettings);
    }
    const QByteArray bytes = ReadAll(mPath);
    ASSERT_EQ(bytes.size(), kTwoMiB);
    // Only the two objects' sentinels and defaults are non-zero: 8-aligned cells 0, 8, 16, 24
    // for the first object and 32, 40, 48, 56 for the second.
    QByteArray expected(kTwoMiB, '\0');
    for (int base : {0, 32}) {
        const UWORD start = sSettingsObject::kStart;
        const ULONG gain = sSettingsObject::kDefaultGain;
        const UWORD end = sSettingsObject::kEnd;
        std::memcpy(expected.data() + base, &start, sizeof start);
        std::memcpy(expected.data() + base + 8, &gain, sizeof gain);
        std::memcpy(expected.data() + base + 24, &end, sizeof end);
    }
    EXPECT_TRUE(bytes == expected);
}

TEST_F(NonVolatileStorage, SettingsSurviveARestartWithTheSameFile)
{
    {
        auto storage = Open();
        sSettingsObject object(*storage);
        ASSERT_FALSE(object.hadOwnSettings);
        *object.gain = 0xCAFEF00D;
        *object.mute = 1;
    } // the unit stops; nothing saves explicitly
    auto storage = Open();
    sSettingsObject object(*storage);
    EXPECT_TRUE(object.hadOwnSettings);
    EXPECT_EQ(*object.gain, 0xCAFEF00Du);
    EXPECT_EQ(*object.mute, 1u);

    // Forced zeroing forgets everything.
    storage.reset();
    auto zeroed = Open(kTwoMiB, true);
    sSettingsObject fresh(*zeroed);
    EXPECT_FALSE(fresh.hadOwnSettings);
    EXPECT_EQ(*fresh.gain, sSettingsObject::kDefaultGain);
}

struct sSentinelCase
{
    const char* name;
    UWORD start;
    UWORD end;
    bool correct;
};

const sSentinelCase kSentinelCases[] = {
    {"BothRight", 0x1111, 0x2222, true},
    {"StartWrong", 0x1112, 0x2222, false},
    {"EndWrong", 0x1111, 0x2223, false},
    {"BothWrong", 0, 0, false},
};

class NonVolatileSentinels : public NonVolatileStorage, public ::testing::WithParamInterface<sSentinelCase>
{
};

TEST_P(NonVolatileSentinels, FailedCheckZeroesFromStartUpToButNotIncludingTheEnd)
{
    auto storage = Open();
    UBYTE* image = storage->StartAddress();
    std::memset(image, 0xAA, 64);
    auto* start = static_cast<UWORD*>(storage->AllocateBBSRAM(2)); // offset 0
    auto* cell = static_cast<UBYTE*>(storage->AllocateBBSRAM(5));  // offset 8
    auto* end = static_cast<UWORD*>(storage->AllocateBBSRAM(2));   // offset 16
    ASSERT_EQ(reinterpret_cast<UBYTE*>(start), image);
    ASSERT_EQ(cell, image + 8);
    ASSERT_EQ(reinterpret_cast<UBYTE*>(end), image + 16);
    *start = GetParam().start;
    *end = GetParam().end;
    const QByteArray before(reinterpret_cast<const char*>(image), 64);

    EXPECT_EQ(storage->AreSentinelsCorrect(start, 0x1111, end, 0x2222, "object"), GetParam().correct);

    QByteArray expected = before;
    if (!GetParam().correct)
        std::memset(expected.data(), 0, 16);
    EXPECT_TRUE(QByteArray(reinterpret_cast<const char*>(image), 64) == expected);
}

INSTANTIATE_TEST_SUITE_P(Table, NonVolatileSentinels, ::testing::ValuesIn(kSentinelCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NonVolatileStorage, SentinelsOutsideTheImageZeroNothing)
{
    auto storage = Open();
    UWORD outside[4] = {1, 2, 3, 4};
    auto* inside = static_cast<UWORD*>(storage->AllocateBBSRAM(2));
    vntest::cTraceCapture capture;
    EXPECT_FALSE(storage->AreSentinelsCorrect(outside, 9, inside, 9, "stray"));
    EXPECT_FALSE(storage->AreSentinelsCorrect(nullptr, 9, inside, 9, "null"));
    capture.Stop();
    EXPECT_EQ(outside[0], 1u);
    EXPECT_EQ(outside[3], 4u);
}

constexpr qint64 kVolatile = -1; // a cell outside the image, not kept across restarts
constexpr qint64 kRefused = -2;  // no cell at all

struct sAllocationCase
{
    const char* name;
    bool align;
    std::vector<unsigned long> sizes;
    std::vector<qint64> offsets; // in the image, kVolatile or kRefused
};

const sAllocationCase kAllocationCases[] = {
    {"AlignedSmallCells", true, {2, 1, 2}, {0, 8, 16}},
    {"PackedSmallCells", false, {2, 1, 2}, {0, 2, 3}},
    {"CellEndingExactlyAtTheEndFits", true, {kTwoMiB - 8, 8}, {0, kTwoMiB - 8}},
    // Once a cell does not fit, the later ones (which would) are volatile too: an object never
    // keeps some cells in the image and others outside it.
    {"OneByteTooMany", true, {kTwoMiB - 8, 9, 8}, {0, kVolatile, kVolatile}},
    {"AlignmentPushesPastTheEnd", true, {kTwoMiB - 3, 1}, {0, kVolatile}},
    // Larger than the whole image: a caller's fault, refused; the image still serves the next cell.
    {"HugeRequestDoesNotWrap", false, {1, static_cast<unsigned long>(-1), 1}, {0, kRefused, 1}},
    {"WholeImage", false, {static_cast<unsigned long>(kTwoMiB), 0, 1}, {0, kTwoMiB, kVolatile}},
};

class NonVolatileAllocation : public NonVolatileStorage, public ::testing::WithParamInterface<sAllocationCase>
{
};

TEST_P(NonVolatileAllocation, CellsLieInsideTheImageOrInMemoryOfTheirOwn)
{
    const sAllocationCase& c = GetParam();
    cNonVolatileStorageManager storage(mPath, kTwoMiB, false, c.align);
    ASSERT_TRUE(storage.HasImage());
    vntest::cRecordingEventLogger logger;
    vntest::cTraceCapture capture;
    std::vector<UBYTE*> cells;
    for (size_t i = 0; i < c.sizes.size(); ++i) {
        SCOPED_TRACE(i);
        auto* cell = static_cast<UBYTE*>(storage.AllocateBBSRAM(c.sizes[i]));
        cells.push_back(cell);
        if (c.offsets[i] == kRefused) {
            EXPECT_EQ(cell, nullptr);
        } else if (c.offsets[i] == kVolatile) {
            ASSERT_NE(cell, nullptr);
            EXPECT_TRUE(storage.IsVolatileCell(cell));
            EXPECT_TRUE(storage.IsVolatileCell(cell + c.sizes[i] - 1));
            // A whole, zeroed block that is the caller's to use (ASan sees a write past it).
            EXPECT_EQ(std::count(cell, cell + c.sizes[i], 0), qint64(c.sizes[i]));
            std::memset(cell, 0x5A, c.sizes[i]);
        } else {
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell - storage.StartAddress(), c.offsets[i]);
            EXPECT_FALSE(storage.IsVolatileCell(cell));
        }
    }
    capture.Stop();
    const auto reported = [&logger](const char* text) {
        int count = 0;
        for (const auto& report : logger.Reports())
            count += report.level == 2 && report.text.contains(QLatin1String(text)) ? 1 : 0;
        return count;
    };
    const bool volatileCells = std::find(c.offsets.begin(), c.offsets.end(), kVolatile) != c.offsets.end();
    const bool refused = std::find(c.offsets.begin(), c.offsets.end(), kRefused) != c.offsets.end();
    EXPECT_EQ(reported("Alloccation out of range. Size = "), volatileCells ? 1 : 0)
        << "reported once, for the first cell the image could not hold";
    EXPECT_EQ(reported("mNextFreeAddress = "), volatileCells ? 1 : 0);
    EXPECT_EQ(reported("larger than the image"), refused ? 1 : 0);
    EXPECT_LE(storage.AllocatedBytes(), kTwoMiB);
}

INSTANTIATE_TEST_SUITE_P(Table, NonVolatileAllocation, ::testing::ValuesIn(kAllocationCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NonVolatileStorage, LongerFileKeepsItsExtraBytesAndShorterFileIsExtendedAndZeroed)
{
    QDir().mkpath(QFileInfo(mPath).absolutePath());
    QByteArray longer(kTwoMiB + 100, '\x5C');
    ASSERT_TRUE(WriteAll(mPath, longer));
    {
        auto storage = Open();
        ASSERT_TRUE(storage->HasImage());
        sSettingsObject object(*storage); // the pattern is not its sentinels: defaults
        EXPECT_FALSE(object.hadOwnSettings);
        storage->Reset();
        EXPECT_EQ(storage->AllocatedBytes(), 26); // Reset keeps the allocation point
    }
    QByteArray bytes = ReadAll(mPath);
    ASSERT_EQ(bytes.size(), kTwoMiB + 100);
    EXPECT_TRUE(bytes.left(kTwoMiB) == QByteArray(kTwoMiB, '\0'));
    EXPECT_TRUE(bytes.mid(kTwoMiB) == QByteArray(100, '\x5C'));

    ASSERT_TRUE(WriteAll(mPath, QByteArray(1000, '\x7F')));
    {
        auto storage = Open();
        ASSERT_TRUE(storage->HasImage());
    }
    EXPECT_TRUE(ReadAll(mPath) == QByteArray(kTwoMiB, '\0'));
}

TEST_F(NonVolatileStorage, UnopenableFileLeavesNoImageButEveryObjectWorksWithItsDefaults)
{
    // A plain file where the folder should be: neither folder nor file can be made.
    const QString blocker = mDir.path() + QStringLiteral("/blocker");
    ASSERT_TRUE(WriteAll(blocker, "x"));
    const QString path = blocker + QStringLiteral("/NonVolatileRamFile");

    vntest::cRecordingEventLogger logger;
    vntest::cTraceCapture capture;
    cNonVolatileStorageManager storage(path, kTwoMiB, false, true);
    EXPECT_FALSE(storage.HasImage());
    // Objects built as the unit builds them keep working: they get their defaults (they used
    // to be handed null cells and write through them).
    sSettingsObject first(storage);
    sSettingsObject second(storage);
    const QString out = capture.Stop();

    for (const sSettingsObject* object : {&first, &second}) {
        EXPECT_FALSE(object->hadOwnSettings);
        EXPECT_EQ(*object->gain, sSettingsObject::kDefaultGain);
        EXPECT_EQ(*object->start, sSettingsObject::kStart);
        EXPECT_EQ(*object->end, sSettingsObject::kEnd);
    }
    EXPECT_EQ(storage.VolatileCellCount(), 8u);
    *first.gain = 7;
    EXPECT_EQ(*second.gain, sSettingsObject::kDefaultGain) << "every cell is a block of its own";
    storage.Reset();
    EXPECT_EQ(*first.gain, 0u) << "a reset zeroes them as it zeroes the image";
    EXPECT_TRUE(out.contains(QStringLiteral("ERROR: Could not create SRAM File: ") + path + QStringLiteral("\n")));
    EXPECT_TRUE(logger.Contains(QStringLiteral("Could not create SRAM File")));
    int outOfRange = 0;
    for (const auto& report : logger.Reports())
        outOfRange += report.text.contains(QLatin1String("Alloccation out of range. Size = 2")) ? 1 : 0;
    EXPECT_EQ(outOfRange, 1) << "reported once";
    EXPECT_FALSE(out.contains(QStringLiteral("Sentinels do not lie"))) << "a volatile cell is no stray pointer";
    EXPECT_EQ(ReadAll(blocker), QByteArray("x"));
}

TEST_F(NonVolatileStorage, AnObjectPastAFullImageTakesItsDefaultsAtEveryStart)
{
    // Room for one object (cells at 0, 8, 16, 24) and the first cell of the next.
    constexpr qint64 kSmall = 40;
    {
        vntest::cTraceCapture capture;
        auto storage = Open(kSmall);
        sSettingsObject kept(*storage);
        sSettingsObject overflowing(*storage);
        capture.Stop();
        EXPECT_FALSE(storage->IsVolatileCell(overflowing.start)) << "its start sentinel still fits";
        EXPECT_TRUE(storage->IsVolatileCell(overflowing.end));
        EXPECT_FALSE(overflowing.hadOwnSettings);
        *kept.gain = 0x11111111;
        *overflowing.gain = 0x22222222;
    }
    vntest::cTraceCapture capture;
    auto storage = Open(kSmall);
    sSettingsObject kept(*storage);
    sSettingsObject overflowing(*storage);
    capture.Stop();
    EXPECT_TRUE(kept.hadOwnSettings);
    EXPECT_EQ(*kept.gain, 0x11111111u);
    // Its start sentinel was kept, but its settings were not: it must not take them as its own.
    EXPECT_FALSE(overflowing.hadOwnSettings);
    EXPECT_EQ(*overflowing.gain, sSettingsObject::kDefaultGain);
}

// On a full disk the image's space cannot be had: there is no image (every object runs on its
// defaults, as without a file), the want of space is reported, and the file keeps its bytes and
// its length, whether it was new, short, or long enough but sparse. A page of the image without
// space of its own used to end the process (SIGBUS) at the first touch. Once there is room the
// same file opens: a sparse one keeps the settings it held.
TEST(NonVolatileStorageFullDisk, NoRoomLeavesTheFileAsItWasAndRoomOpensItWithItsSettings)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    vntest::cFullFilesystem disk(dir.path(), 2 * kTwoMiB);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Why().toStdString();
    constexpr ULONG kKeptGain = 0x0A0B0C0D;
    struct sCase
    {
        const char* name;
        QByteArray bytes; // what the file holds before (a settings object for "sparse")
        bool sparse;
    };
    const sCase cases[] = {
        {"new", QByteArray(), false}, {"short", QByteArray(1000, '\x7F'), false}, {"sparse", QByteArray(), true}};
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.path() + QStringLiteral("/") + QLatin1String(c.name);
        disk.Free();
        if (c.sparse) {
            // A file of the image's length that holds an object's settings in its first page, the
            // rest of it holes.
            {
                cNonVolatileStorageManager storage(path, kTwoMiB, false, true);
                ASSERT_TRUE(storage.HasImage());
                *sSettingsObject(storage).gain = kKeptGain;
            }
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
            ASSERT_GE(fd, 0);
            EXPECT_EQ(::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 4096, kTwoMiB - 4096), 0);
            ::close(fd);
        } else if (!c.bytes.isEmpty()) {
            ASSERT_TRUE(WriteAll(path, c.bytes));
        }
        const QByteArray before = ReadAll(path);
        ASSERT_TRUE(disk.Fill());
        {
            vntest::cExpectErrorTraces reserve("Could not reserve 2097152 bytes for SRAM File .*" +
                                               std::string(c.name) + ": No space left on device");
            // Its cells are then memory of their own, said once.
            vntest::cExpectErrorTraces volatileCells(
                "Alloccation out of range|mNextFreeAddress = |Non-volatile cells from here on are not kept", 3);
            cNonVolatileStorageManager storage(path, kTwoMiB, false, true);
            EXPECT_FALSE(storage.HasImage());
            EXPECT_TRUE(storage.OutOfSpace());
            sSettingsObject object(storage);
            EXPECT_FALSE(object.hadOwnSettings);
            EXPECT_EQ(*object.gain, sSettingsObject::kDefaultGain);
        }
        EXPECT_TRUE(ReadAll(path) == before) << "its bytes and length are kept";

        disk.Free();
        {
            cNonVolatileStorageManager storage(path, kTwoMiB, false, true);
            ASSERT_TRUE(storage.HasImage());
            EXPECT_FALSE(storage.OutOfSpace());
            sSettingsObject object(storage);
            EXPECT_EQ(object.hadOwnSettings, c.sparse);
            EXPECT_EQ(*object.gain, c.sparse ? kKeptGain : sSettingsObject::kDefaultGain);
        }
        EXPECT_EQ(QFileInfo(path).size(), kTwoMiB);
        QFile::remove(path);
    }
}

} // namespace
