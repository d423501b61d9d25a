#pragma once

// Zones for the zone blocks (limiter, GEQ-PEQ, ambient-noise compensator) to read: a small
// unit's zones with stereo pairs and crossover ways, the mixes that carry the ways, and a
// connected unit that lends them a mixer hub.

#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ProcessingChannel.h"
#include "VNNet/Core/PollLock.h"
#include "tests/SystemManager/Core/StubConnectedUnit.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <deque>
#include <string>
#include <vector>

namespace vntest {

/// One zone backend's face.
class cFakeZone : public QObject, public cProcessingZone
{
public:
    cFakeZone(int number, bool lhs, bool rhs, int ways)
        : mNumber(number)
        , mName(QStringLiteral("%1: Zone %1").arg(number + 1))
        , mLHS(lhs)
        , mRHS(rhs)
        , mWays(ways)
    {
    }
    int channelNumber() const override { return mNumber; }
    QString numberedName() const override { return mName; }
    bool isStereoLHS() const override { return mLHS; }
    bool isStereoRHS() const override { return mRHS; }
    QColor colour() const override { return QColor::fromHsv((mNumber * 53) % 360, 180, 220); }
    int numberOfXOvers() const override { return mWays; }
    cParamHub* XOverLevelsHub() const override { return mLevels; }

    int mNumber;
    QString mName;
    bool mLHS;
    bool mRHS;
    int mWays;
    cParamHub* mLevels = nullptr;
};

/// One input backend's face.
class cFakeInput : public QObject, public cProcessingChannel
{
public:
    cFakeInput(int number, bool lhs, bool rhs)
        : mNumber(number)
        , mName(QStringLiteral("%1: Mic %1").arg(number + 1))
        , mLHS(lhs)
        , mRHS(rhs)
    {
    }
    int channelNumber() const override { return mNumber; }
    QString numberedName() const override { return mName; }
    bool isStereoLHS() const override { return mLHS; }
    bool isStereoRHS() const override { return mRHS; }
    QColor colour() const override { return QColor::fromHsv((mNumber * 29) % 360, 200, 200); }

    int mNumber;
    QString mName;
    bool mLHS;
    bool mRHS;
};

/// A unit of 8 inputs (inputs 1 and 2 a stereo pair), 16 mixes and 8 zones in use: zone 1 mono
/// with one crossover way (mix 8), zones 3 and 4 a stereo pair with two ways each (mixes 9, 10
/// and 11, 12), zones 5 and 6 a stereo pair without ways, the rest mono. The ways' mixes follow
/// the zones' in zone order, as the unit lays them out.
class cFakeZones : public cProcessingChannelDirectory
{
public:
    static constexpr int kMixes = 16;

    cFakeZones()
    {
        for (int i = 0; i < 8; ++i)
            mInputs.emplace_back(i, i == 0, i == 1);
        const int ways[8] = {1, 0, 2, 2, 0, 0, 0, 0};
        for (int z = 0; z < 8; ++z)
            mZones.emplace_back(z, z == 2 || z == 4, z == 3 || z == 5, ways[z]);
    }
    int NumberOfInputs() const override { return int(mInputs.size()); }
    int NumberOfZones() const override { return mZonesInUse; }
    const cProcessingChannel* Input(int input) const override
    {
        return input >= 0 && input < NumberOfInputs() ? &mInputs[size_t(input)] : nullptr;
    }
    const cProcessingChannel* Zone(int zone) const override
    {
        return zone >= 0 && zone < NumberOfZones() ? &mZones[size_t(zone)] : nullptr;
    }
    int NumberOfMixes() const override { return kMixes; }
    int MixForXOver(int zone, int way) const override
    {
        if (zone < 0 || zone >= mZonesInUse || way < 0 || way >= mZones[size_t(zone)].mWays)
            return kMixes;
        int mix = mZonesInUse;
        for (int z = 0; z < zone; ++z)
            mix += mZones[size_t(z)].mWays;
        return mix + way < kMixes ? mix + way : kMixes;
    }

    /// Zones from 0; zones beyond those in use keep their backends.
    cFakeZone& ZoneAt(int zone) { return mZones[size_t(zone)]; }
    cFakeInput& InputAt(int input) { return mInputs[size_t(input)]; }
    void SetZonesInUse(int zones) { mZonesInUse = zones; }

private:
    std::deque<cFakeInput> mInputs; // QObjects stay where they are made
    std::deque<cFakeZone> mZones;
    int mZonesInUse = 8;
};

/// The unit in this process as a zone block sees it: paths are the objects' names, the counts
/// are the fake zones', and "SM Mixer Hub" is a hub of the mixer's size made here without a
/// target. No other hubs or tables.
class cFakeZoneUnit : public cStubConnectedUnit
{
public:
    static constexpr UWORD kMixerHubParameters = 33505;

    explicit cFakeZoneUnit(cFakeZones& zones)
        : mZones(zones)
    {
        cPollLockGuard lock;
        mMixerHub = new cParamHub("SM Mixer Hub", nullptr, kMixerHubParameters, true, true);
    }
    ~cFakeZoneUnit() { mMixerHub->UnregisterAndDeleteLater(); }
    cFakeZoneUnit(const cFakeZoneUnit&) = delete;
    cFakeZoneUnit& operator=(const cFakeZoneUnit&) = delete;

    int unitNumberOfInputs() const override { return mZones.NumberOfInputs(); }
    int unitNumberOfMixes() const override { return cFakeZones::kMixes; }
    int numberOfZones() const override { return mZones.NumberOfZones(); }
    cParamHub* MixerHub() const override { return mMixerHub; }
    QObject* inputChannelBackend(int input) const override
    {
        return input >= 0 && input < mZones.NumberOfInputs() ? &mZones.InputAt(input) : nullptr;
    }
    QObject* zoneChannelBackend(int zone) const override
    {
        return zone >= 0 && zone < mZones.NumberOfZones() ? &mZones.ZoneAt(zone) : nullptr;
    }

private:
    cFakeZones& mZones;
    cParamHub* mMixerHub;
};

} // namespace vntest
