#pragma once

#include "AES-Standards/Convert.h"
#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "Common/Scenes/UnitSceneSafesOrRecallFilter.h"
#include "UnitFirmware/Core/Audio/CoeffLookup.h"
#include "UnitFirmware/Core/Hardware/FPGAMixer.h"
#include "UnitFirmware/Core/Audio/Mixer/Mixer.h"
#include "UnitFirmware/Core/Audio/Mixer/MixerDriver.h"
#include "UnitFirmware/Core/Audio/Mixer/MixerInterfaces.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/unit/RecordingFDSPDriver.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace vntest {

using tBytes = std::vector<UBYTE>;

inline tBytes GainBytes(SWORD gain)
{
    const UWORD code = GainToUWORD(gain);
    return {UBYTE(code >> 8), UBYTE(code & 0xFF)};
}

/// Sends method with payload from `from` to target and delivers everything.
inline void SendAndDeliver(const cNetObject& target, const cNetObject& from, UWORD method, const tBytes& payload)
{
    cVNNetMessage message;
    message.SetConnectionId(0);
    message.SetDestination(target.GetHandle());
    message.SetSource(from.GetHandle());
    message.SetMethod(method);
    vntest::AppendPayload(message, payload);
    SyscallSendMessage(message);
    cFrameworkScope::PollAll();
}

/// The payloads subscriber heard under method, oldest first.
inline std::vector<tBytes> ValuesHeard(const cRecordingNetObject& subscriber, UWORD method)
{
    std::vector<tBytes> values;
    for (const sSeenMessage& seen : subscriber.Received())
        if (seen.method == method)
            values.push_back(seen.payload);
    return values;
}

/// The last payload subscriber heard under method; empty when none.
inline tBytes LastHeard(const cRecordingNetObject& subscriber, UWORD method)
{
    const std::vector<tBytes> values = ValuesHeard(subscriber, method);
    return values.empty() ? tBytes() : values.back();
}

/// One tick of the framework, then everything delivered.
inline void TickAndDeliver()
{
    cFrameworkScope::PostTick();
    cFrameworkScope::PollAll();
}

/// The mix processor's zone output words, as written.
class cRecordingMixProc : public cMixDirectOutInterface
{
public:
    void SetMixDirectOutCoefficient(UBYTE mix, ULONG coefficient) override
    {
        mWords[mix] = coefficient;
        ++mWrites;
    }
    std::map<UBYTE, ULONG> mWords;
    int mWrites = 0;
};

/// A ducker with a settable depth per input and zone.
class cFakeDucker : public cMixerDuckerInterface
{
public:
    SWORD GetDuckerDepth(UBYTE input, UBYTE zone) const override
    {
        const auto found = mDepths.find({input, zone});
        return found == mDepths.end() ? SWORD(0) : found->second;
    }
    void InputStereoChanged(UBYTE pair) override { mStereoChanges.push_back(pair); }
    void SetRecallFilters(const cUnitSceneSafesOrRecallFilter&) override { ++mFilterSets; }

    std::map<std::pair<int, int>, SWORD> mDepths;
    std::vector<int> mStereoChanges;
    int mFilterSets = 0;
};

/// "Mixer" over a temporary non-volatile file, the recording DSP driver behind a real mix
/// engine, a recording mix processor, and an editor that records what it hears. Messages are
/// delivered on the test thread.
class cMixerBench : public ::testing::Test
{
public: // the case tables drive the bench
    static constexpr qint64 kStoreSize = 512 * 1024;

    void SetUp() override { ASSERT_TRUE(mDir.isValid()); }
    void TearDown() override { Destroy(); }

    /// file names the store's file in the temporary folder: two names keep two units apart.
    cMixer& Make(UBYTE channels = 64, UBYTE zones = 0, bool withDucker = false, const char* file = "nv")
    {
        Destroy();
        mConfiguration = std::make_unique<cMixerConfiguration>(channels, channels);
        mConfiguration->SetNumberOfZones(zones ? zones : channels);
        mStore = std::make_unique<cNonVolatileStorageManager>(mDir.path() + "/" + file, kStoreSize, false, true);
        mEngine = std::make_unique<cFPGAMixer>(&mDSP, channels, channels);
        mDSP.Clear();
        cPollLockGuard lock;
        mDriver = std::make_unique<cMixerDriver>(*mStore, mEngine.get(), &mMixProc, *mConfiguration, channels, channels,
                                                 withDucker ? &mDucker : nullptr);
        return *mDriver->GetMixer();
    }
    /// Destroys the mixer and closes the store (its file keeps the cells).
    void Destroy()
    {
        {
            cPollLockGuard lock;
            mDriver.reset();
        }
        mEngine.reset();
        mStore.reset();
    }
    cMixer& Mixer() { return *mDriver->GetMixer(); }

    /// Sends method with payload from the editor and delivers everything.
    void Send(UWORD method, const tBytes& payload, const cNetObject* from = nullptr)
    {
        SendAndDeliver(Mixer(), from ? *from : mEditor, method, payload);
    }
    void SendGain(UWORD method, SWORD gain) { Send(method, GainBytes(gain)); }
    void SendFlag(UWORD method, bool flag) { Send(method, {UBYTE(flag ? 1 : 0)}); }
    /// subscriber hears the mixer's parameter method under the same method.
    void Subscribe(const cNetObject& subscriber, UWORD method, bool sync = false)
    {
        Mixer().AddObjectToInformList(0, subscriber.GetHandle(), method, method, 0, sync ? 1 : 0, false);
        cFrameworkScope::PollAll();
    }
    static std::vector<tBytes> Values(const cRecordingNetObject& subscriber, UWORD method)
    {
        return ValuesHeard(subscriber, method);
    }
    /// The mixer's status as its reply to method 11 carries it.
    tBytes Status()
    {
        Send(M_ALL_GET_CURRENT_STORE, {});
        return LastHeard(mEditor, M_REPLY_OK);
    }
    /// The status as the mixer would write it now, without sending anything.
    tBytes Snapshot()
    {
        cVNNetMessage message;
        Mixer().WriteStatus(message);
        return tBytes(message.GetDataBuffer(), message.GetDataBuffer() + message.GetLength());
    }
    static void Tick() { TickAndDeliver(); }

    /// The input-to-mix word the engine holds for a crosspoint.
    ULONG CrosspointWord(UBYTE input, UBYTE zone, bool* written = nullptr) const
    {
        const UWORD row = UWORD(mEngine->GetMixBlock(zone) * mEngine->GetNumberOfInputs() + input);
        return mDSP.Word(FDSP_MIXER, mEngine->CoefficientAddress(row, zone), written);
    }
    static ULONG ExpectedCrosspointWord(int gain)
    {
        return gain < -26603 ? 0u : ULONG(COEFF_LOOKUP.GetCoeffS4d27(gain)) & ~ULONG(15);
    }
    static ULONG ExpectedZoneWord(int gain, bool invert = false)
    {
        if (gain < -26603)
            return 0;
        const SLONG value = COEFF_LOOKUP.GetCoeffS3d24(gain) >> 2;
        return ULONG(invert ? -value : value);
    }

    cRecordingEventLogger mLog;
    QTemporaryDir mDir;
    cFrameworkScope mFramework{true};
    cRecordingFDSPDriver mDSP;
    cRecordingMixProc mMixProc;
    cFakeDucker mDucker;
    std::unique_ptr<cMixerConfiguration> mConfiguration;
    std::unique_ptr<cNonVolatileStorageManager> mStore;
    std::unique_ptr<cFPGAMixer> mEngine;
    std::unique_ptr<cMixerDriver> mDriver;
    cRecordingNetObject mEditor{"Editor", 8};
    cRecordingNetObject mOther{"Other Client", 8};
};

} // namespace vntest
