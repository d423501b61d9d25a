#pragma once

#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/Audio/ChannelMapper/ChannelMapper.h"
#include "UnitFirmware/Core/Audio/ChannelMapper/ChannelMapperInsertAssignment.h"
#include "UnitFirmware/Core/Audio/ChannelMapper/OutputPolarity.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

inline void PrintTo(const sAudioSource& source, std::ostream* os)
{
    *os << "{" << source.mSourceType << ", " << source.mSourceNumber << "}";
}

namespace vntest {

/// The three unit sizes as their channel-mapper drivers make the mapper.
struct sMapperSize
{
    const char* label;
    UBYTE inputs;
    UBYTE zones;
    bool tetherPort;
    bool sixteenChannels;
};

const sMapperSize k64Channels{"64 channels", 64, 64, true, false};
const sMapperSize k32Channels{"32 channels", 32, 32, false, false};
const sMapperSize k16Channels{"16 channels", 16, 16, false, true};

inline void PrintTo(const sMapperSize& size, std::ostream* os)
{
    *os << size.label;
}

/// The inserts as the audio core will hold them: records each assignment in order.
class cRecordingInserts : public cChannelMapperInsertAssignment
{
public:
    void AssignInputInsert(UBYTE channel, bool insertB, bool assigned) override
    {
        mCalls.push_back(std::string(insertB ? "B " : "A ") + std::to_string(channel) + (assigned ? " on" : " off"));
    }
    void AssignMixChannelInsert(UBYTE mix, bool assigned) override
    {
        mCalls.push_back("mix " + std::to_string(mix) + (assigned ? " on" : " off"));
    }
    std::vector<std::string> mCalls;
};

/// "Zero dB Mic-Pre" as the audio core will hold it: answers a sync-up with its fixed values.
class cZeroDbMicPreFixture : public cNetObject
{
public:
    cZeroDbMicPreFixture()
        : cNetObject("Zero dB Mic-Pre", 5, false, false)
    {
    }
    ~cZeroDbMicPreFixture() override { Unregister(); }

    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override
    {
        mReplyMessage.SetLength(0);
        switch (sourceMethod) {
        case 4096: mReplyMessage.AppendDataBufferUWORD(0x9400); break;
        case 4097: mReplyMessage.AppendDataBufferUBYTE(0); break;
        case 4098: mReplyMessage.AppendDataBufferUBYTE(1); break;
        case 4099: mReplyMessage.AppendDataBufferUWORD(0x8000); break;
        default: mReplyMessage.AppendDataBufferUWORD(0); break;
        }
        mReplyMessage.SetConnectionId(connectionId);
        mReplyMessage.SetDestination(handle);
        mReplyMessage.SetSource(mHandle);
        mReplyMessage.SetMethod(destinationMethod);
        SyscallSendMessage(mReplyMessage);
    }
};

/// A unit's channel mapper over a temporary non-volatile file and its own mixer configuration,
/// with the editor (which writes patches) and another client subscribed to all nine tables.
/// Nothing dispatches by itself: messages are delivered by PollAll on the test thread.
class ChannelMapperTestBase : public ::testing::Test
{
protected:
    static constexpr qint64 kStorageSize = 16384;

    void SetUp() override { ASSERT_TRUE(mDir.isValid()); }
    void TearDown() override { Stop(); }

    /// Builds the mapper; zones below 0 leaves the configuration with all its mixes as zones.
    void Start(const sMapperSize& size, eExpansionModuleType module = EXPANSION_MODULE_NONE, int zones = -1)
    {
        mSize = size;
        if (!mConfiguration) {
            mConfiguration = std::make_unique<cMixerConfiguration>(size.inputs, size.zones);
            mConfiguration->SetNumberOfZones(zones < 0 ? size.zones : UBYTE(zones));
        }
        // Unaligned cells, so that the file shows the layout byte for byte.
        mStorage = std::make_unique<cNonVolatileStorageManager>(mPath, kStorageSize, false, false);
        mMapper = std::make_unique<cChannelMapper>(*mStorage, *mConfiguration, &mInserts, size.inputs, size.zones,
                                                   size.tetherPort, module, size.sixteenChannels);
        for (int table = 0; table < cChannelMapper::NUMBER_OF_PATCH_TABLES; ++table) {
            const UWORD method = cChannelMapper::PatchTableMethod(cChannelMapper::ePatchTable(table));
            mMapper->AddObjectToInformList(0, mEditor.GetHandle(), method, method, 0, 0, false);
            mMapper->AddObjectToInformList(0, mOther.GetHandle(), method, method, 0, 0, false);
        }
    }

    /// The unit stops: the mapper goes, then the storage, which writes the file.
    void Stop()
    {
        mMapper.reset();
        mStorage.reset();
    }

    QByteArray File() const
    {
        QFile file(mPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void PatchFile(int offset, const std::vector<UBYTE>& bytes)
    {
        QFile file(mPath);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(offset));
        ASSERT_EQ(file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())), qint64(bytes.size()));
    }

    /// Sends a message from the editor to the mapper and delivers everything.
    void Send(UWORD method, const std::vector<UBYTE>& payload, cNetObject* target = nullptr)
    {
        cVNNetMessage message;
        message.SetConnectionId(0);
        message.SetDestination(target ? target->GetHandle() : mMapper->GetHandle());
        message.SetSource(mEditor.GetHandle());
        message.SetMethod(method);
        vntest::AppendPayload(message, payload);
        SyscallSendMessage(message);
        cFrameworkScope::PollAll();
    }

    static std::vector<UBYTE> Bytes(const std::vector<sAudioSource>& sources)
    {
        cVNNetMessage message;
        for (const sAudioSource& source : sources)
            AppendAudioSource(message, source);
        return std::vector<UBYTE>(message.GetDataBuffer(), message.GetDataBuffer() + message.GetLength());
    }

    static std::vector<UBYTE> Bytes(const cVNNetMessage& message)
    {
        return std::vector<UBYTE>(message.GetDataBuffer(), message.GetDataBuffer() + message.GetLength());
    }

    std::vector<sAudioSource> Table(cChannelMapper::ePatchTable table) const
    {
        std::vector<sAudioSource> sources;
        for (UWORD i = 0; i < mMapper->GetPatchTableSize(table); ++i)
            sources.push_back(mMapper->GetPatchSource(table, i));
        return sources;
    }

    sAudioSource Source(cChannelMapper::ePatchTable table, UWORD index) const
    {
        return mMapper->GetPatchSource(table, index);
    }

    /// What the channel-mapper driver does on a tick, with a router that takes every word.
    void ClearMarks()
    {
        {
            std::lock_guard<std::recursive_mutex> lock(mMapper->GetCoefficientMutex());
            for (UWORD i = 0; i < cChannelMapper::kNumberOfCoefficients; ++i)
                mMapper->GetCoefficients()[i].mDirty = 0;
            mMapper->ClearCoefficientTableDirty();
        }
        std::lock_guard<std::recursive_mutex> lock(mMapper->GetChannelMapMutex());
        for (UWORD i = 0; i < cChannelMapper::kChannelMapSize; ++i)
            mMapper->GetChannelMap()[i].mDirty = 0;
        mMapper->ClearChannelMapDirty();
    }

    std::vector<UWORD> DirtySlots()
    {
        std::vector<UWORD> dirty;
        std::lock_guard<std::recursive_mutex> lock(mMapper->GetChannelMapMutex());
        for (UWORD i = 0; i < cChannelMapper::kChannelMapSize; ++i)
            if (mMapper->GetChannelMap()[i].mDirty)
                dirty.push_back(i);
        return dirty;
    }

    std::vector<UWORD> DirtyCoefficients()
    {
        std::vector<UWORD> entries;
        std::lock_guard<std::recursive_mutex> lock(mMapper->GetCoefficientMutex());
        for (UWORD i = 0; i < cChannelMapper::kNumberOfCoefficients; ++i)
            if (mMapper->GetCoefficients()[i].mDirty)
                entries.push_back(i);
        return entries;
    }

    /// The patch-table messages a subscriber received, oldest first.
    static std::vector<sSeenMessage> PatchMessages(const cRecordingNetObject& subscriber)
    {
        std::vector<sSeenMessage> messages;
        for (const sSeenMessage& seen : subscriber.Received())
            if (seen.method >= 4096 && seen.method <= 4104)
                messages.push_back(seen);
        return messages;
    }

    cRecordingEventLogger mLog; // every report, from before the first object to after the last
    QTemporaryDir mDir;
    QString mPath = mDir.path() + QStringLiteral("/NonVolatileRamFile");
    cFrameworkScope mFramework{true};
    cRecordingNetObject mEditor{"SM Channel Mapper", 9};
    cRecordingNetObject mOther{"SM Other Channel Mapper", 9};
    cRecordingInserts mInserts;
    sMapperSize mSize = k64Channels;
    std::unique_ptr<cMixerConfiguration> mConfiguration;
    std::unique_ptr<cNonVolatileStorageManager> mStorage;
    std::unique_ptr<cChannelMapper> mMapper;
};

} // namespace vntest
