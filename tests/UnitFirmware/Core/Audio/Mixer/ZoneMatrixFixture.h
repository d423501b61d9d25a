#pragma once

#include "tests/UnitFirmware/Core/Audio/Mixer/MixerFixture.h"

#include "UnitFirmware/Core/Audio/Mixer/ExpanderReturnMixer.h"
#include "UnitFirmware/Core/Audio/Mixer/MixMixer.h"
#include "UnitFirmware/Core/Features/MultiPriorityDucker.h"

#include <QtCore/QFile>

#include <algorithm>
#include <functional>

#include <map>
#include <utility>

namespace vntest {

/// The FPGA mixer's zone-send and expander-return words, as the mixers write them.
class cRecordingFPGAMixer : public cFPGAMixer
{
public:
    explicit cRecordingFPGAMixer(UBYTE mixes)
        : cFPGAMixer(nullptr, mixes, mixes)
    {
    }
    void SetMixMixCoefficient(UBYTE sourceMix, UBYTE mix, ULONG coefficient, eMixMixSendSourceIndex index) override
    {
        mMixWords[{sourceMix, mix}] = coefficient;
        mMixIndex = index;
        ++mMixWrites;
    }
    void SetExpanderReturnMixCoefficient(UBYTE expanderReturn, UBYTE mix, ULONG coefficient) override
    {
        mReturnWords[{expanderReturn, mix}] = coefficient;
        ++mReturnWrites;
    }
    void Clear()
    {
        mMixWords.clear();
        mReturnWords.clear();
        mMixWrites = mReturnWrites = 0;
    }

    std::map<std::pair<int, int>, ULONG> mMixWords;
    std::map<std::pair<int, int>, ULONG> mReturnWords;
    int mMixWrites = 0;
    int mReturnWrites = 0;
    int mMixIndex = -1;
};

/// "Mix Mixer", "Expander Return Mixer" and "Multi Priority Ducker" over a temporary store and a
/// recording FPGA mixer, with an editor and a second client that record what they hear; the
/// ducker's tests also get a real "Mixer". Messages are delivered on the test thread.
class cZoneMatrixBench : public ::testing::Test
{
public: // the case tables drive the bench
    static constexpr qint64 kStoreSize = 512 * 1024;

    void SetUp() override { ASSERT_TRUE(mDir.isValid()); }
    void TearDown() override { Destroy(); }

    /// The configuration of a unit of mixes channels with zones configured zones.
    void Configure(UBYTE mixes, UBYTE zones = 0)
    {
        Destroy();
        QFile::remove(mDir.path() + "/nv"); // a fresh store
        mConfiguration = std::make_unique<cMixerConfiguration>(mixes, mixes);
        mConfiguration->SetNumberOfZones(zones ? zones : mixes);
        mEngine = std::make_unique<cRecordingFPGAMixer>(mixes);
        mMixes = mixes;
    }
    void OpenStore()
    {
        if (!mStore)
            mStore = std::make_unique<cNonVolatileStorageManager>(mDir.path() + "/nv", kStoreSize, false, true);
    }
    cMixMixer& MakeMixMixer(cMixerDuckerInterface* ducker = nullptr)
    {
        OpenStore();
        cPollLockGuard lock;
        mMixMixerDriver = std::make_unique<cMixMixerDriver>(*mStore, mEngine.get(), *mConfiguration, mMixes, ducker);
        mTarget = mMixMixerDriver->GetMixMixer();
        return *mMixMixerDriver->GetMixMixer();
    }
    cExpanderReturnMixer& MakeReturns()
    {
        OpenStore();
        cPollLockGuard lock;
        mReturnDriver = std::make_unique<cExpanderReturnMixerDriver>(*mStore, mEngine.get(), *mConfiguration, mMixes);
        mTarget = mReturnDriver->GetExpanderReturnMixer();
        return *mReturnDriver->GetExpanderReturnMixer();
    }
    /// The ducker with a real "Mixer" and "Mix Mixer" that ask it for their depths.
    cMultiPriorityDucker& MakeDucker(nVDXUnitType::eVDXUnitType type = nVDXUnitType::VDX_L_ORVEL)
    {
        OpenStore();
        cPollLockGuard lock;
        mDucker = MakeNetObject<cMultiPriorityDucker>(cMultiPriorityDucker::kName, *mStore, *mConfiguration, type,
                                                      mMixes, mMixes);
        mMixerDriver =
            std::make_unique<cMixerDriver>(*mStore, nullptr, nullptr, *mConfiguration, mMixes, mMixes, mDucker.get());
        mMixMixerDriver =
            std::make_unique<cMixMixerDriver>(*mStore, mEngine.get(), *mConfiguration, mMixes, mDucker.get());
        mDucker->SetMixers(mMixerDriver->GetMixer(), mMixMixerDriver->GetMixMixer());
        mTarget = mDucker.get();
        return *mDucker;
    }
    void Destroy()
    {
        {
            cPollLockGuard lock;
            mMixMixerDriver.reset();
            mReturnDriver.reset();
            mMixerDriver.reset();
            mDucker.reset();
        }
        mTarget = nullptr;
        mStore.reset();
    }
    /// Closes and reopens the store, so that the next objects read what the last ones kept.
    void Reopen()
    {
        Destroy();
        OpenStore();
    }

    void SendTo(cNetObject& target, UWORD method, const tBytes& payload, const cNetObject* from = nullptr)
    {
        SendAndDeliver(target, from ? *from : mEditor, method, payload);
    }
    void Send(UWORD method, const tBytes& payload) { SendTo(*mTarget, method, payload); }
    void SendGain(UWORD method, SWORD gain) { Send(method, GainBytes(gain)); }
    void SendWord(UWORD method, UWORD word) { Send(method, {UBYTE(word >> 8), UBYTE(word)}); }
    void SendFlag(UWORD method, bool flag) { Send(method, {UBYTE(flag ? 1 : 0)}); }
    /// subscriber hears the target's parameter method under the same method.
    void Subscribe(const cNetObject& subscriber, UWORD method)
    {
        mTarget->AddObjectToInformList(0, subscriber.GetHandle(), method, method, 0, 0, false);
        cFrameworkScope::PollAll();
    }
    static std::vector<tBytes> Values(const cRecordingNetObject& subscriber, UWORD method)
    {
        return ValuesHeard(subscriber, method);
    }
    /// The target's reply to method 11.
    tBytes Status()
    {
        Send(M_ALL_GET_CURRENT_STORE, {});
        return LastHeard(mEditor, M_REPLY_OK);
    }
    static void Tick() { TickAndDeliver(); }
    static ULONG Word(int gain) { return cMixMixerDriver::Coefficient(gain); }
    static tBytes Bytes(const cVNNetMessage& message)
    {
        return tBytes(message.GetDataBuffer(), message.GetDataBuffer() + message.GetLength());
    }
    /// A crosspoint mixer's status of rows rows of count mixes (version 2, or 1 with 64), each
    /// record off until record(at, row, mix) fills it.
    static cVNNetMessage CrosspointStatus(int rows, int count, const std::function<void(UBYTE*, int, int)>& record,
                                          int version)
    {
        cVNNetMessage status;
        const int offset = version == 2 ? 2 : 1;
        status.SetLength(UWORD(offset + rows * count * 6));
        UBYTE* data = status.GetDataBuffer();
        std::fill(data, data + status.GetLength(), 0);
        data[0] = UBYTE(version);
        if (version == 2)
            data[1] = UBYTE(count);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < count; ++c) {
                UBYTE* at = data + offset + (r * count + c) * 6;
                const UWORD off = UWORD(cCrosspointCells::kOff);
                at[0] = UBYTE(off >> 8);
                at[1] = UBYTE(off);
                record(at, r, c);
            }
        return status;
    }
    /// One crosspoint's status record.
    static void Put(UBYTE* at, SWORD gain, UWORD time, bool mute, bool on)
    {
        at[0] = UBYTE(UWORD(gain) >> 8);
        at[1] = UBYTE(UWORD(gain));
        at[2] = UBYTE(time >> 8);
        at[3] = UBYTE(time);
        at[4] = mute;
        at[5] = on;
    }
    /// A filter block with every flag clear: a recall changes everything.
    static cUnitSceneSafesOrRecallFilter OpenFilters()
    {
        cUnitSceneSafesOrRecallFilter filters;
        cVNNetMessage zeros;
        zeros.SetLength(cUnitSceneSafesOrRecallFilter::GetMessageLength());
        for (int k = 0; k < zeros.GetLength(); ++k)
            zeros.SetDataBufferUBYTE(0, k);
        int position = 0;
        filters.GetSceneSafesOrRecallFilterFromVNNetMessage(zeros, position);
        return filters;
    }

    cRecordingEventLogger mLog;
    QTemporaryDir mDir;
    cFrameworkScope mFramework{true};
    std::unique_ptr<cMixerConfiguration> mConfiguration;
    std::unique_ptr<cNonVolatileStorageManager> mStore;
    std::unique_ptr<cRecordingFPGAMixer> mEngine;
    std::unique_ptr<cMixMixerDriver> mMixMixerDriver;
    std::unique_ptr<cExpanderReturnMixerDriver> mReturnDriver;
    std::unique_ptr<cMixerDriver> mMixerDriver;
    tNetObjectPtr<cMultiPriorityDucker> mDucker;
    cNetObject* mTarget = nullptr;
    UBYTE mMixes = 0;
    cUnitSceneSafesOrRecallFilter mFilters = OpenFilters();
    cRecordingNetObject mEditor{"Editor", 8};
    cRecordingNetObject mOther{"Other Client", 8};
};

} // namespace vntest
