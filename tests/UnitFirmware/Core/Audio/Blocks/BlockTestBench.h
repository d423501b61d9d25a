#pragma once

#include "Common/Qt/NonVolatileStorageManager.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vntest {

using tBytes = std::vector<UBYTE>;

inline tBytes Word(UWORD value)
{
    return {UBYTE(value >> 8), UBYTE(value & 0xFF)};
}

/// A unit block's surroundings: the framework with its system builder (messages delivered on the
/// test thread by Deliver), a non-volatile store on a temporary file, and two clients that record
/// what they receive. Blocks made by a test are destroyed before the store and the framework.
class cBlockTestBench : public ::testing::Test
{
protected:
    static constexpr qint64 kStoreSize = 4096;

    void SetUp() override
    {
        ASSERT_TRUE(mDir.isValid());
        OpenStore();
    }

    /// Unaligned cells, so that the file shows a record byte for byte.
    void OpenStore(bool alignTo8 = false)
    {
        mStore = std::make_unique<cNonVolatileStorageManager>(mPath, kStoreSize, false, alignTo8);
    }
    /// Writes the store to its file; destroy the blocks on it first.
    void CloseStore() { mStore.reset(); }

    QByteArray File() const
    {
        QFile file(mPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    tBytes FileBytes(int offset, int length) const
    {
        const QByteArray file = File();
        tBytes bytes;
        for (int i = offset; i < offset + length && i < file.size(); ++i)
            bytes.push_back(UBYTE(file[i]));
        return bytes;
    }
    void PatchFile(int offset, const tBytes& bytes)
    {
        QFile file(mPath);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(offset));
        ASSERT_EQ(file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())), qint64(bytes.size()));
    }

    static void Deliver() { cFrameworkScope::PollAll(); }
    /// One 20 ms tick of the router, delivered.
    static void Tick()
    {
        cFrameworkScope::PostTick();
        Deliver();
    }

    /// Sends method with payload to object from sender (locally) and delivers it.
    static void Send(const cNetObject& to, UWORD method, const tBytes& payload, const cNetObject& from)
    {
        cVNNetMessage message;
        message.SetConnectionId(0);
        message.SetDestination(to.GetHandle());
        message.SetSource(from.GetHandle());
        message.SetMethod(method);
        vntest::AppendPayload(message, payload);
        SyscallSendMessage(message);
        Deliver();
    }

    /// subscriber hears parameter method of object under the same method; with sync it is sent
    /// the current value at once.
    static void Subscribe(cNetObject& object, const cNetObject& subscriber, UWORD method, bool sync = false)
    {
        object.AddObjectToInformList(0, subscriber.GetHandle(), method, method, 0, sync ? 1 : 0, false);
        Deliver();
    }

    /// The payloads subscriber received under method, in order.
    static std::vector<tBytes> Values(const cRecordingNetObject& subscriber, UWORD method)
    {
        std::vector<tBytes> values;
        for (const sSeenMessage& seen : subscriber.Received())
            if (seen.method == method)
                values.push_back(seen.payload);
        return values;
    }
    /// The methods subscriber received, in order.
    static std::vector<UWORD> Methods(const cRecordingNetObject& subscriber)
    {
        std::vector<UWORD> methods;
        for (const sSeenMessage& seen : subscriber.Received())
            methods.push_back(seen.method);
        return methods;
    }

    QTemporaryDir mDir;
    QString mPath = mDir.path() + QStringLiteral("/NonVolatileRamFile");
    cFrameworkScope mFramework{true};
    std::unique_ptr<cNonVolatileStorageManager> mStore;
    cRecordingNetObject mEditor{"Editor", 8};
    cRecordingNetObject mOther{"Other Client", 8};
};

} // namespace vntest
