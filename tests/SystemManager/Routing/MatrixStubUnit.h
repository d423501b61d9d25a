/*
 * Stands in for a connected unit with fixed counts, so that grid code can run without a real
 * mixer. The constructor builds three parameter hubs and one face object per input and per mix;
 * the overridden getters then hand out those counts, hubs and faces. Callers get plain pointers,
 * and the unit keeps ownership, so it must outlive whatever reads it. Stereo pairs are marked on
 * the faces after construction.
 */
#pragma once

// A unit of given counts as the matrix grids (assignments, crossfades) read it: the three mixer
// hubs with no target and channel faces with a name, a colour and a stereo side.

#include "SystemManager/Core/ParamHub.h"
#include "VNNet/Core/PollLock.h"

#include "tests/SystemManager/Core/StubConnectedUnit.h"

#include <QtCore/QObject>
#include <QtGui/QColor>

#include <memory>
#include <vector>

namespace vntest {

/// An input, zone or group backend as the grids read it.
class cMatrixChannelFace : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isStereoLHS MEMBER mLeft)
    Q_PROPERTY(bool isStereoRHS MEMBER mRight)
    Q_PROPERTY(QString name MEMBER mName)
    Q_PROPERTY(QColor colour MEMBER mColour)

public:
    cMatrixChannelFace(QString name, QColor colour)
        : mName(std::move(name))
        , mColour(colour)
    {
    }
    // These properties have no notify signal, so a change made after a reader has fetched them
    // goes unannounced.
    bool mLeft = false;
    bool mRight = false;
    QString mName;
    QColor mColour;
};

class cMatrixStubUnit : public cStubConnectedUnit
{
public:
    /// zones: the zones in use, of the mixes.
    cMatrixStubUnit(int inputs, int mixes, int zones, int returns)
        : mInputs(inputs)
        , mMixes(mixes)
        , mZones(zones)
        , mReturns(returns)
    {
        {
            // The poll lock is held just while the hubs are constructed; the inner scope releases
            // it before the faces are made.
            cPollLockGuard lock;
            mMixer = new cParamHub("SM Mixer Hub", nullptr, 33505, true, true);
            mMixMixer = new cParamHub("SM Mix Mixer Hub", nullptr, 20544, true, true);
            mExpanderReturns = new cParamHub("SM ExpRet Mixer Hub", nullptr, 10240, true, true);
        }
        for (int i = 0; i < inputs; ++i)
            mInputChannels.push_back(
                std::make_unique<cMatrixChannelFace>(QStringLiteral("Mic %1").arg(i + 1), QColor(Qt::red)));
        // One face per mix, not per zone in use: with 8 mixes and 4 zones, index 6 still yields
        // "Zone 7".
        for (int z = 0; z < mixes; ++z)
            mZoneChannels.push_back(
                std::make_unique<cMatrixChannelFace>(QStringLiteral("Zone %1").arg(z + 1), QColor(Qt::blue)));
    }
    ~cMatrixStubUnit()
    {
        // Hubs are released through their own deferred call rather than delete, while the faces go
        // with their unique_ptrs.
        for (cParamHub* hub : {mMixer, mMixMixer, mExpanderReturns})
            hub->UnregisterAndDeleteLater();
    }
    // A copy would release the same three hubs a second time.
    cMatrixStubUnit(const cMatrixStubUnit&) = delete;
    cMatrixStubUnit& operator=(const cMatrixStubUnit&) = delete;

    int unitNumberOfInputs() const override { return mInputs; }
    int unitNumberOfMixes() const override { return mMixes; }
    int unitNumberOfExpanderReturns() const override { return mReturns; }
    int numberOfZones() const override { return mZones; }
    QObject* inputChannelBackend(int i) const override
    {
        return i >= 0 && i < mInputs ? mInputChannels[size_t(i)].get() : nullptr;
    }
    QObject* zoneChannelBackend(int z) const override
    {
        // Bounded by the mixes, so a zone beyond numberOfZones() still has a face; other indexes
        // give null.
        return z >= 0 && z < mMixes ? mZoneChannels[size_t(z)].get() : nullptr;
    }
    cParamHub* MixerHub() const override { return mMixer; }
    cParamHub* MixMixerHub() const override { return mMixMixer; }
    cParamHub* ExpanderReturnMixerHub() const override { return mExpanderReturns; }

    /// Pairs inputs (or zones) left and left + 1.
    void Pair(bool zones, int left)
    {
        // There is no range check: left is zero-based and left + 1 must exist too. Pair(false, 4)
        // joins inputs 5 and 6. Flags are only ever set, so pairs should not overlap.
        auto& list = zones ? mZoneChannels : mInputChannels;
        list[size_t(left)]->mLeft = true;
        list[size_t(left + 1)]->mRight = true;
    }

    int mInputs;
    int mMixes;
    int mZones;
    int mReturns;
    cParamHub* mMixer = nullptr;
    cParamHub* mMixMixer = nullptr;
    cParamHub* mExpanderReturns = nullptr;
    std::vector<std::unique_ptr<cMatrixChannelFace>> mInputChannels;
    std::vector<std::unique_ptr<cMatrixChannelFace>> mZoneChannels;
};

} // namespace vntest
