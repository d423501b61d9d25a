#pragma once

// Shared set-up of the board-service tests: the framework with a recording editor object, a
// temporary non-volatile file, and the USB interface device played by a scripted pseudo-terminal.
#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/Hardware/Orvel/USBManager.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/unit/ScriptedUSBDevice.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vntest {

/// The framework, a recording "editor" object and a fresh non-volatile file for one test.
class BoardTest : public ::testing::Test
{
protected:
    BoardTest()
        : mStorage(std::make_unique<cNonVolatileStorageManager>(mFolder.path() + QStringLiteral("/nv.bin"), 4096, false,
                                                                true))
    {
    }

    /// The editor subscribes to parameter method of object (as a link with sync would).
    void Subscribe(cNetObject& object, UWORD method, bool sync = false)
    {
        object.AddObjectToInformList(0, mEditor.GetHandle(), method, method, 0, sync ? 1 : 0, false);
        cFrameworkScope::PollAll();
    }

    /// Sends method with payload from the editor to object and delivers everything.
    void Send(const cNetObject& object, UWORD method, const std::vector<UBYTE>& payload)
    {
        cVNNetMessage message;
        message.SetConnectionId(0);
        message.SetDestination(object.GetHandle());
        message.SetSource(mEditor.GetHandle());
        message.SetMethod(method);
        vntest::AppendPayload(message, payload);
        SyscallSendMessage(message);
        cFrameworkScope::PollAll();
    }

    /// The payloads the editor received under method, in order.
    std::vector<std::vector<UBYTE>> Received(UWORD method) const
    {
        std::vector<std::vector<UBYTE>> payloads;
        for (const sSeenMessage& seen : mEditor.Received())
            if (seen.method == method)
                payloads.push_back(seen.payload);
        return payloads;
    }

    cRecordingEventLogger mLog;
    cFrameworkScope mFramework{false};
    cRecordingNetObject mEditor{"SM Editor", 8};
    QTemporaryDir mFolder;
    std::unique_ptr<cNonVolatileStorageManager> mStorage;
};

/// A USB interface opened on a scripted device; the version query is answered and forgotten.
struct sUSBBench
{
    explicit sUSBBench(cScriptedUSBDevice::tResponder responder = cScriptedUSBDevice::DefaultResponder())
        : mDevice(std::move(responder))
    {
        if (!mDevice.IsOpen())
            return;
        mManager = std::make_unique<cUSBManager>(mDevice.Path(), "Version 1.1", mMutex);
        mDevice.WaitForFrames(1);
        mDevice.ClearFrames();
    }
    std::FILE* File() const { return mManager ? mManager->GetFile() : nullptr; }
    /// Waits for count frames and returns all of them.
    std::vector<cScriptedUSBDevice::tFrame> Frames(std::size_t count)
    {
        EXPECT_TRUE(mDevice.WaitForFrames(count));
        return mDevice.Frames();
    }

    cScriptedUSBDevice mDevice;
    TCriticalSection mMutex;
    std::unique_ptr<cUSBManager> mManager;
};

/// Answers the version query as the default device does and every other frame from reply.
inline cScriptedUSBDevice::tResponder RespondingWith(cScriptedUSBDevice::tResponder reply)
{
    return [fallback = cScriptedUSBDevice::DefaultResponder(), reply](const cScriptedUSBDevice::tFrame& frame) {
        if (frame.size() >= 3 && frame[2] == 0x01)
            return fallback(frame);
        return reply(frame);
    };
}

} // namespace vntest
