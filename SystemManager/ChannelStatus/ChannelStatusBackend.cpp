/*
 * Answers, at the moment of the call, whether an expander source or output is there, what socket a
 * source has and whether an output's converter can be set. The queries branch on the source or
 * patch type and pass the channel number to the unit port, Port B or the socket type parameters.
 * In the other direction, a change in one of those is passed on as three specific signals and,
 * through a pending flag and a timer, as one delayed combined signal. The signals carry no values,
 * so listeners must query again.
 */
#include "SystemManager/ChannelStatus/ChannelStatusBackend.h"

#include "Common/ChannelMapper/AudioSource.h"
#include "Common/ChannelMapper/ChannelMapperDiscovery.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/PortB/PortBBackend.h"
#include "SystemManager/Tether/TobrinStatusBackend.h"

#include <QtCore/QTimer>

namespace {

constexpr UBYTE kNoInputSocket = 0;
constexpr UBYTE kMicPreSocket = 2;
constexpr UWORD kFirstSocketType = 4096;

UBYTE LowByte(int number)
{
    return UBYTE(number & 0xFF);
}

} // namespace

cChannelStatusBackend::cChannelStatusBackend(cConnectedUnit& unit, cTobrinStatusBackend* unitPort, cPortBBackend* portB,
                                             cParamHub* socketTypes)
    : cChannelStatus(nullptr)
    , mUnit(unit)
    , mUnitPort(unitPort)
    , mPortB(portB)
    , mSocketTypes(socketTypes)
{
    if (unitPort)
        FollowChanges(unitPort, &cTobrinStatusBackend::statusChanged);
    if (portB)
        FollowChanges(portB, &cPortBBackend::channelStatusChanged);
    // One driver per channel is followed: parameters 4096 to 4223 for the 128 channels.
    if (socketTypes)
        for (int channel = 0; channel < kSocketTypeChannels; ++channel)
            FollowChanges(socketTypes->UBYTEDriverForParam(UWORD(kFirstSocketType + channel)),
                          &cParamHubUBYTEDriver::valueChanged);
}

cChannelStatusBackend::~cChannelStatusBackend() = default;

template <typename tSender>
void cChannelStatusBackend::FollowChanges(tSender* sender, void (tSender::*signal)())
{
    connect(sender, signal, this, &cChannelStatus::audioSourcePresencesChanged);
    connect(sender, signal, this, &cChannelStatus::audioSourceInputTypesChanged);
    connect(sender, signal, this, &cChannelStatus::outputChannelPresencesChanged);
    connect(sender, signal, this, &cChannelStatusBackend::anyChangesSlot);
}

bool cChannelStatusBackend::AudioSourcePresent(const sAudioSource& source) const
{
    switch (source.mSourceType) {
    // The members are QPointers, so the null test also covers a backend deleted since
    // construction; its channels then count as absent.
    case AUDIO_SOURCE_TETHER_INPUT: return mUnitPort && mUnitPort->inputConnected(LowByte(source.mSourceNumber));
    case AUDIO_SOURCE_IO_PORT_INPUT: return mPortB && mPortB->IsInputConnected(LowByte(source.mSourceNumber));
    default: return true;
    }
}

UBYTE cChannelStatusBackend::AudioSourceInputType(const sAudioSource& source) const
{
    switch (source.mSourceType) {
    case AUDIO_SOURCE_LOCAL_INPUT: return kMicPreSocket;
    case AUDIO_SOURCE_TETHER_INPUT:
        // Without the port there are no preamp objects to link to, offline or not.
        if (!mUnitPort)
            return kNoInputSocket;
        // An offline unit finds no expander, yet its stored preamp settings are edited.
        if (mUnit.ConnectedOrConnectingOffline())
            return kMicPreSocket;
        return UBYTE(mUnitPort->audioSourceInputType(source));
    case AUDIO_SOURCE_IO_PORT_INPUT:
        // Tested before the socket types, so an offline unit gets a mic pre even without that
        // parameter object.
        if (mUnit.ConnectedOrConnectingOffline())
            return kMicPreSocket;
        // The last number accepted is 127, parameter 4223; 128 would lead to a parameter outside
        // the range followed by the constructor.
        if (!mSocketTypes || source.mSourceNumber >= kSocketTypeChannels)
            return kNoInputSocket;
        return mSocketTypes->UBYTEDriverForParam(UWORD(kFirstSocketType + source.mSourceNumber))->value();
    default: return kNoInputSocket;
    }
}

bool cChannelStatusBackend::OutputChannelPresent(int patchType, int index) const
{
    switch (patchType) {
    case cChannelMapperDiscovery::PATCH_TYPE_TETHER_OUTPUT:
        return mUnitPort && mUnitPort->outputConnected(LowByte(index));
    case cChannelMapperDiscovery::PATCH_TYPE_IO_PORT_OUTPUT: return mPortB && mPortB->IsOutputConnected(LowByte(index));
    default: return true;
    }
}

bool cChannelStatusBackend::OutputChannelSupportsSRC(int patchType, int index) const
{
    switch (patchType) {
    case cChannelMapperDiscovery::PATCH_TYPE_TETHER_OUTPUT:
        return mUnitPort && mUnitPort->isDigitalOutput(LowByte(index));
    case cChannelMapperDiscovery::PATCH_TYPE_IO_PORT_OUTPUT:
        // Only behind the link card, whose expander status says which outputs are digital.
        return mPortB && mPortB->IsOutputConnected(LowByte(index)) && mPortB->OutputSupportsSRC(LowByte(index));
    // Unlike presence, which defaults to true for other patch types, a settable converter has to
    // be confirmed by an expander output.
    default: return false;
    }
}

bool cChannelStatusBackend::OutputChannelSRCSharedPair(int patchType, int index) const
{
    return OutputChannelSupportsSRC(patchType, index);
}

void cChannelStatusBackend::anyChangesSlot()
{
    // The running timer is not restarted: changes at 0, 200 and 450 ms give one report at 500 ms,
    // so a steady stream cannot hold it back.
    if (mPending)
        return;
    mPending = true;
    QTimer::singleShot(kCombinedDelayMs, this, &cChannelStatusBackend::anyChangesTimeoutSlot);
}

void cChannelStatusBackend::anyChangesTimeoutSlot()
{
    // Cleared before the signal, so a change caused by a listener starts a new wait instead of
    // being swallowed.
    mPending = false;
    emit combinedStatusChanged();
}

void cChannelStatusBackend::UnregisterAndDeleteLater()
{
    // No networked object of its own; its users stop hearing it now, not at the deletion.
    disconnect();
    deleteLater();
}
