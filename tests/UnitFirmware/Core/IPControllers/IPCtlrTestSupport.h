#pragma once

// What the remote-controller link's tests share: a recording holder, a manager of a test model
// that counts its hand-overs, and a packaged-firmware folder of the test's own.

#include "UnitFirmware/Core/IPControllers/IPCtlrManagerBase.h"

#include "Common/Misc/PlatformFolders.h"

#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace vntest {

/// Counts what managers report; any thread may read.
class cRecordingHolder : public cIPCtlrManagerHolderInterface
{
public:
    void ConnectionStateChanged(eIPControllerManagerType, unsigned char) override { ++mStateReports; }
    void ErrorStateChanged(eIPControllerManagerType, unsigned char) override { ++mErrorReports; }
    void UnitNameChanged(eIPControllerManagerType, unsigned char) override { ++mNameReports; }

    std::atomic<int> mStateReports{0};
    std::atomic<int> mErrorReports{0};
    std::atomic<int> mNameReports{0};
};

/// A manager with the base's behaviour only; counts its hand-overs and ticks.
class cTestIPCtlrManager : public cIPCtlrManagerBase
{
public:
    using cIPCtlrManagerBase::cIPCtlrManagerBase;
    ~cTestIPCtlrManager() override { Unregister(); }

    void CreateAssignments() override { ++mAssignments; }
    void ActionTick() override
    {
        ++mTicks;
        cIPCtlrManagerBase::ActionTick();
    }

    std::atomic<int> mAssignments{0};
    std::atomic<int> mTicks{0};
};

/// The packaged-firmware folder at a temporary folder for the whole executable (the file
/// locations keep the folder they read first). Register it as a global environment.
class cPackagedFirmwareFolder : public ::testing::Environment
{
public:
    void SetUp() override
    {
        sDir = std::make_unique<QTemporaryDir>();
        QDir().mkpath(sDir->path() + "/PackagedFirmware");
        cPlatformFolders::SetResourcesDirectoryOverride(sDir->path());
    }
    void TearDown() override
    {
        cPlatformFolders::SetResourcesDirectoryOverride(QString());
        sDir.reset();
    }

    /// Writes a packaged file ("RQCFirmware.bin", ...).
    static void Write(const char* name, const QByteArray& content)
    {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(content), content.size());
    }
    static void Remove(const char* name) { QFile::remove(Path(name)); }
    /// Removes every packaged file.
    static void Clear()
    {
        QDir folder(sDir->path() + "/PackagedFirmware");
        for (const QString& name : folder.entryList(QDir::Files))
            folder.remove(name);
    }
    static QString Path(const char* name) { return sDir->path() + "/PackagedFirmware/" + name; }

private:
    static inline std::unique_ptr<QTemporaryDir> sDir;
};

/// An image of size bytes whose bytes are not a repeating pattern of a chunk.
inline QByteArray TestImage(int size)
{
    QByteArray image(size, '\0');
    for (int i = 0; i < size; ++i)
        image[i] = char((i * 7 + i / 256 * 13 + 0xA5) & 0xFF);
    return image;
}

inline ULONG ByteSum(const QByteArray& bytes)
{
    ULONG sum = 0;
    for (const char byte : bytes)
        sum += UBYTE(byte);
    return sum;
}

} // namespace vntest
