#pragma once

// A soft-control manager of the unit over a temporary battery-backed store, with an editor
// subscribed to its settings and a client that sends to it and asks for its status.

#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/Features/SoftControls/UnitSoftControlSetting.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/VNNetMethods.h"

#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vntest {

using tBytes = std::vector<UBYTE>;

inline tBytes Packed(const cSoftControlSetting& setting)
{
    cVNNetMessage message;
    setting.SetLengthAndPackMessage(message);
    return tBytes(message.GetDataBuffer(), message.GetDataBuffer() + message.GetLength());
}

template <class Manager>
class tSoftControlManagerTest : public ::testing::Test
{
protected:
    tSoftControlManagerTest(int channels, UWORD editorParameters)
        : mConfiguration(channels, channels)
        , mEditor("Editor", editorParameters)
    {
    }
    void SetUp() override
    {
        ASSERT_TRUE(mDir.isValid());
        mStore = std::make_unique<cNonVolatileStorageManager>(mDir.path() + "/nv", 64 * 1024, false, true);
    }
    void TearDown() override { Destroy(); }

    /// Makes the manager on the store and subscribes the editor to its methods [first, end).
    Manager& Make(UWORD first, UWORD end)
    {
        if (!mStore)
            mStore = std::make_unique<cNonVolatileStorageManager>(mDir.path() + "/nv", 64 * 1024, false, true);
        cPollLockGuard lock;
        mManager = MakeNetObject<Manager>(Manager::kName, *mStore, mConfiguration);
        for (UWORD method = first; method < end; ++method)
            mManager->AddObjectToInformList(0, mEditor.GetHandle(), method, method, 0, 0, false);
        return *mManager;
    }
    /// Lets go of the manager (and what the test made with it) and closes the store, as a restart.
    void Destroy()
    {
        {
            cPollLockGuard lock;
            mManager.reset();
            ReleaseUnderLock();
        }
        mStore.reset();
    }
    virtual void ReleaseUnderLock() { }

    void Send(UWORD method, const tBytes& payload) { SendFrom(mClient, Manager::kName, method, payload); }
    /// What the editor heard at method.
    std::vector<tBytes> Heard(UWORD method) const
    {
        std::vector<tBytes> values;
        for (const sSeenMessage& seen : mEditor.Received())
            if (seen.method == method)
                values.push_back(seen.payload);
        return values;
    }
    size_t HeardCount() const { return mEditor.Received().size(); }
    tBytes AskStatus()
    {
        const size_t before = mClient.Received().size();
        Send(M_ALL_GET_CURRENT_STORE, {});
        const std::vector<sSeenMessage> received = mClient.Received();
        EXPECT_EQ(received.size(), before + 1);
        return received.size() > before ? received.back().payload : tBytes{};
    }

    cRecordingEventLogger mLog;
    QTemporaryDir mDir;
    cFrameworkScope mFramework{true};
    cMixerConfiguration mConfiguration;
    std::unique_ptr<cNonVolatileStorageManager> mStore;
    tNetObjectPtr<Manager> mManager;
    cRecordingNetObject mEditor;
    cRecordingNetObject mClient{"Client", 4};
};

} // namespace vntest
