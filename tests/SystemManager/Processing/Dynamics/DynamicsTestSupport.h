#pragma once

// Channels for the dynamics backends to read, a connected unit without a system manager, and the
// unit's dynamics intermediates of one input and one zone in this process, as the offline unit
// names them.

#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Core/ProcessingChannel.h"
#include "UnitFirmware/Core/Audio/Blocks/CompressorIntermediate.h"
#include "UnitFirmware/Core/Audio/Blocks/Gate.h"
#include "UnitFirmware/Core/Audio/Blocks/SideChainPEQ.h"
#include "UnitFirmware/Core/Audio/Blocks/SideChainSelect.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/VNNetMessage.h"
#include "tests/SystemManager/Core/StubConnectedUnit.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace vntest {

/// One channel backend's face (a QObject, as the unit's channel backends are).
class cFakeChannel : public QObject, public cProcessingChannel
{
public:
    cFakeChannel(int number, QString name, bool lhs = false, bool rhs = false)
        : mNumber(number)
        , mName(std::move(name))
        , mLHS(lhs)
        , mRHS(rhs)
    {
    }
    int channelNumber() const override { return mNumber; }
    QString numberedName() const override { return mName; }
    bool isStereoLHS() const override { return mLHS; }
    bool isStereoRHS() const override { return mRHS; }
    QColor colour() const override { return QColor::fromHsv((mNumber * 37) % 360, 200, 200); }

    int mNumber;
    QString mName;
    bool mLHS;
    bool mRHS;
};

/// A unit of 8 inputs and 4 zones; inputs 3 and 4 (indexes 2, 3) and zones 1 and 2 (0, 1) are
/// stereo pairs.
class cFakeChannels : public cProcessingChannelDirectory
{
public:
    cFakeChannels()
    {
        for (int i = 0; i < 8; ++i)
            mInputs.emplace_back(i, QStringLiteral("%1: Mic %1").arg(i + 1), i == 2, i == 3);
        for (int z = 0; z < 4; ++z)
            mZones.emplace_back(z, QStringLiteral("%1: Zone %1").arg(z + 1), z == 0, z == 1);
    }
    int NumberOfInputs() const override { return int(mInputs.size()); }
    int NumberOfZones() const override { return int(mZones.size()); }
    const cProcessingChannel* Input(int input) const override
    {
        return input >= 0 && input < NumberOfInputs() ? &mInputs[size_t(input)] : nullptr;
    }
    const cProcessingChannel* Zone(int zone) const override
    {
        return zone >= 0 && zone < NumberOfZones() ? &mZones[size_t(zone)] : nullptr;
    }
    int NumberOfMixes() const override { return int(mZones.size()); }
    int MixForXOver(int, int) const override { return NumberOfMixes(); }
    cFakeChannel& InputChannel(int input) { return mInputs[size_t(input)]; }
    cFakeChannel& ZoneChannel(int zone) { return mZones[size_t(zone)]; }

private:
    std::deque<cFakeChannel> mInputs; // QObjects stay where they are made
    std::deque<cFakeChannel> mZones;
};

/// The unit in this process as a backend sees it: paths are the objects' names, the channels'
/// counts and backends are the given ones, and ChannelsChanged tells the backends that a name or a
/// pair changed. No hubs, tables or reports; the tests own their backends.
class cFakeConnectedUnit : public cStubConnectedUnit
{
public:
    explicit cFakeConnectedUnit(cFakeChannels& channels)
        : mChannels(channels)
    {
    }

    int unitNumberOfInputs() const override { return mChannels.NumberOfInputs(); }
    int numberOfZones() const override { return mChannels.NumberOfZones(); }
    QObject* inputChannelBackend(int input) const override
    {
        return input >= 0 && input < mChannels.NumberOfInputs() ? &mChannels.InputChannel(input) : nullptr;
    }
    QObject* zoneChannelBackend(int zone) const override
    {
        return zone >= 0 && zone < mChannels.NumberOfZones() ? &mChannels.ZoneChannel(zone) : nullptr;
    }

    void ChannelsChanged() { emit mEvents.anyChannelChangedNameOrStereoStatus(); }

private:
    cFakeChannels& mChannels;
};

/// Stands in for a block behind an intermediate: takes the links and the changes and answers no
/// sync-up, so the intermediate keeps its own first values.
class cQuietBlock : public cNetObject
{
public:
    cQuietBlock(const char* name, UWORD parameters)
        : cNetObject(name, parameters, false, false)
    {
    }
    ~cQuietBlock() override { Unregister(); }
    void UpdateNewObject(UWORD, UWORD, UWORD, UWORD) override { }
    /// Takes parameter changes without a word; the framework's methods go to the base.
    void EntrypointMessage(cVNNetMessage& message) override
    {
        if (message.GetMethod() < 4096)
            cNetObject::EntrypointMessage(message);
    }
};

/// The editor's metering repeater as far as the meters need it: a source of the meter
/// parameters that sends a level and peak to whoever is linked.
class cMeterRepeaterStandIn : public cQuietBlock
{
public:
    cMeterRepeaterStandIn()
        : cQuietBlock("SM Meter Repeater", 5700)
    {
    }
    /// Any thread; takes the poll lock.
    void SendMeter(UWORD method, SWORD level, SWORD peak)
    {
        cPollLockGuard lock;
        cVNNetMessage message;
        message.SetConnectionId(0);
        message.SetSource(GetHandle());
        message.SetMethod(method);
        const UBYTE bytes[4] = {UBYTE(UWORD(level) >> 8), UBYTE(level), UBYTE(UWORD(peak) >> 8), UBYTE(peak)};
        message.AppendDataBufferUBYTES(bytes, 4);
        InformOtherObjects(message);
    }
};

/// The dynamics intermediates of input 1 and zone 1 as the unit names them, each linked to a
/// quiet block. Made and deleted under the poll lock; read them under it.
class cDynamicsUnit
{
public:
    cDynamicsUnit()
    {
        cPollLockGuard lock;
        mBlocks.emplace_back(new cQuietBlock("Test Compressor In 1", 53));
        mBlocks.emplace_back(new cQuietBlock("Test CompSelect In 1", 1));
        mBlocks.emplace_back(new cQuietBlock("Test Compressor Zn 1", 53));
        mBlocks.emplace_back(new cQuietBlock("Test CompSelect Zn 1", 1));
        mBlocks.emplace_back(new cQuietBlock("Test Gate In 1", 7));
        mBlocks.emplace_back(new cQuietBlock("Test GateSelect In 1", 1));
        mBlocks.emplace_back(new cQuietBlock("Test GateFilter In 1", 18));
        mInputCompressor.reset(
            new cCompressorIntermediate("Compressor Input Channel 01 - Intermediate", "Test Compressor In 1", ""));
        mInputCompressorSelect.reset(new cSideChainSelectIntermediate(
            "SC Select Compressor, Input Channel 01 - Intermediate", "Test CompSelect In 1", ""));
        mZoneCompressor.reset(
            new cCompressorIntermediate("Compressor, Zone Channel 01 - Intermediate", "Test Compressor Zn 1", ""));
        mZoneCompressorSelect.reset(new cSideChainSelectIntermediate(
            "SC Select Compressor, Zone Channel 01 - Intermediate", "Test CompSelect Zn 1", ""));
        mGate.reset(new cGateIntermediate("Gate Input Channel 01 - Intermediate", "Test Gate In 1", ""));
        mGateSelect.reset(new cSideChainSelectIntermediate("SC Select Gate, Input Channel 01 - Intermediate",
                                                           "Test GateSelect In 1", ""));
        mGateFilter.reset(
            new cSideChainPEQIntermediate("SCF Gate, Input Channel 01 - Intermediate", "Test GateFilter In 1", ""));
    }
    ~cDynamicsUnit()
    {
        cPollLockGuard lock;
        mGateFilter.reset();
        mGateSelect.reset();
        mGate.reset();
        mZoneCompressorSelect.reset();
        mZoneCompressor.reset();
        mInputCompressorSelect.reset();
        mInputCompressor.reset();
        mBlocks.clear();
    }
    cDynamicsUnit(const cDynamicsUnit&) = delete;
    cDynamicsUnit& operator=(const cDynamicsUnit&) = delete;

    tNetObjectPtr<cCompressorIntermediate> mInputCompressor;
    tNetObjectPtr<cSideChainSelectIntermediate> mInputCompressorSelect;
    tNetObjectPtr<cCompressorIntermediate> mZoneCompressor;
    tNetObjectPtr<cSideChainSelectIntermediate> mZoneCompressorSelect;
    tNetObjectPtr<cGateIntermediate> mGate;
    tNetObjectPtr<cSideChainSelectIntermediate> mGateSelect;
    tNetObjectPtr<cSideChainPEQIntermediate> mGateFilter;

private:
    std::vector<tNetObjectPtr<cQuietBlock>> mBlocks;
};

} // namespace vntest
