/*
 * Keeps the editor's monitoring point in step with the unit's and words it for display. A choice
 * made in the editor goes out over the parameter link and is stored at once; a report from the
 * unit is unpacked on the receiving thread and handed by a queued signal to the slot that stores
 * it. Both directions compare point, channel type, first channel and stereo flag with the stored
 * values, so repeats and echoes announce no change. Sending and leaving the registry take the poll
 * lock, while the stored point stays on the GUI thread.
 */
#include "SystemManager/Metering/MonitoringNetObject.h"

#include "SystemManager/Channels/InputChannelBackend.h"
#include "SystemManager/Channels/ZoneChannelBackend.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Core/MixerConfigurationDiscovery.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

namespace {

// The wording depends on the channel: insert return A is "Post Insert A" on an input but "Post
// Insert" elsewhere, and the PEQ of a crossover way reads "Post Filter". A value outside the list,
// which a received byte can hold, gives an empty string.
QString PointText(int point, bool input, bool crossoverWay)
{
    switch (point) {
    case nMonitorPoint::MONITOR_PREAMP: return QStringLiteral("Post Preamp");
    case nMonitorPoint::MONITOR_TRIM: return QStringLiteral("Post Trim");
    case nMonitorPoint::MONITOR_GATE: return QStringLiteral("Post Gate");
    case nMonitorPoint::MONITOR_GATE_SC_FILTER: return QStringLiteral("Post Gate SC");
    case nMonitorPoint::MONITOR_INSERT_RETURN_A:
        return input ? QStringLiteral("Post Insert A") : QStringLiteral("Post Insert");
    case nMonitorPoint::MONITOR_PEQ: return crossoverWay ? QStringLiteral("Post Filter") : QStringLiteral("Post PEQ");
    case nMonitorPoint::MONITOR_COMP: return QStringLiteral("Post Comp");
    case nMonitorPoint::MONITOR_COMP_SC_FILTER: return QStringLiteral("Post Comp SC");
    case nMonitorPoint::MONITOR_INSERT_RETURN_B: return QStringLiteral("Post Insert B");
    case nMonitorPoint::MONITOR_GEQ_PEQ: return QStringLiteral("Post GEQ/PEQ");
    case nMonitorPoint::MONITOR_DELAY: return QStringLiteral("Post Delay");
    case nMonitorPoint::MONITOR_AMM: return QStringLiteral("Post AMM");
    case nMonitorPoint::MONITOR_FADER: return input ? QStringLiteral("Pre Fader") : QStringLiteral("Post Fader");
    case nMonitorPoint::MONITOR_LIMITER: return QStringLiteral("Post Limiter");
    default: return QString();
    }
}

} // namespace

cMonitoringNetObject::cMonitoringNetObject(cConnectedUnit& unit, QObject* parent)
    : cQObjectCppOwned(parent)
    , cNetObject("SM Monitoring", 3, false, false)
    , mUnit(unit)
{
    // The signal is emitted on the thread that delivers messages, so the connection has to be
    // queued for the slot to run on this object's own thread. It is made before the link, so the
    // unit's first answer already finds it.
    connect(this, &cMonitoringNetObject::monitorPointChangedSignalInternal, this,
            &cMonitoringNetObject::monitorPointChangedSlotInternal, Qt::QueuedConnection);
    CreateAssignments();
}

cMonitoringNetObject::~cMonitoringNetObject()
{
    // Leaves the registry while the members still exist. After UnregisterAndDeleteLater this is
    // the second Unregister, so that call has to tolerate repetition.
    cPollLockGuard lock;
    Unregister();
}

void cMonitoringNetObject::CreateAssignments()
{
    sParameterLinkingCommand command;
    // Both ends use the method id that Send stamps and EntrypointMessage filters on; they must
    // change together.
    command.SourceParam = kPointMethod;
    command.DestParam = kPointMethod;
    command.SetSourcePath(mUnit.ConnectedUnitPath("Monitor Manager").c_str());
    command.SetDestinationPath(GetName());
    command.Sync = kLinkSync;
    gSystemBuilder->AddLinkCommandToList(command, true);
}

void cMonitoringNetObject::UnregisterAndDeleteLater()
{
    {
        // The lock is released before the deletion is queued; the destructor takes it again later.
        cPollLockGuard lock;
        Unregister();
    }
    deleteLater();
}

void cMonitoringNetObject::Send(const UBYTE* payload, UWORD length)
{
    // One message object is reused for each send, so the lock covers filling it as well as
    // dispatching it. Without the length reset, the payload would be appended to the previous one.
    cPollLockGuard lock;
    mOutgoing.SetLength(0);
    mOutgoing.SetConnectionId(cVNNetMessage::kNoConnection);
    mOutgoing.SetDestination(cVNNetMessage::kNoHandle);
    mOutgoing.SetSource(GetHandle());
    mOutgoing.SetMethod(kPointMethod);
    mOutgoing.AppendDataBufferUBYTES(payload, length);
    InformOtherObjects(mOutgoing);
}

void cMonitoringNetObject::SetMonitoringPoint(int point, int channelType, int channel, int secondChannel)
{
    // Only whether the two channels differ is remembered, not the second channel itself.
    const bool stereo = channel != secondChannel;
    if (point == mPoint && channelType == mChannelType && channel == mChannel && stereo == mStereo)
        return;
    // Each field travels as one byte: the low byte of each.
    const UBYTE payload[4] = {UBYTE(point), UBYTE(channelType), UBYTE(channel), UBYTE(secondChannel)};
    Send(payload, sizeof payload);
    // Stored without waiting for the unit, so that its echo matches. Inputs 3 and 4 travel as 0,
    // 3, 4 after the point and come back as type 0, channel 3, stereo.
    mPoint = point;
    mChannelType = channelType;
    mChannel = channel;
    mStereo = stereo;
    emit monitorPointChangedSignal();
}

void cMonitoringNetObject::SetCleared()
{
    // These must equal the values EntrypointMessage emits for off, or the echo of a clear would
    // count as a change.
    mPoint = nMonitorPoint::MONITOR_OFF;
    mChannelType = kClearedType;
    mChannel = -1;
    mStereo = false;
}

void cMonitoringNetObject::ClearMonitoringPoint()
{
    if (mPoint == nMonitorPoint::MONITOR_OFF && mChannelType == kClearedType && mChannel == -1 && !mStereo)
        return;
    const UBYTE payload[1] = {0};
    Send(payload, sizeof payload);
    SetCleared();
    emit monitorPointChangedSignal();
}

void cMonitoringNetObject::EntrypointMessage(cVNNetMessage& message)
{
    if (message.GetMethod() != kPointMethod) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    const int length = message.GetLength();
    const UBYTE point = message.GetDataBufferUBYTE(0);
    // Off may come as its one byte; a point needs all four fields, or it would name a channel the
    // unit never sent.
    if (length < 1 || (point != 0 && length < 4)) {
        DEBUG_ERR_TRACE("Monitoring point of %d bytes; ignored", length);
        return;
    }
    if (point == 0) {
        // Any bytes after a zero point are ignored.
        emit monitorPointChangedSignalInternal(0, kClearedType, -1, false);
        return;
    }
    const UBYTE first = message.GetDataBufferUBYTE(2);
    emit monitorPointChangedSignalInternal(point, message.GetDataBufferUBYTE(1), first,
                                           message.GetDataBufferUBYTE(3) != first);
}

void cMonitoringNetObject::monitorPointChangedSlotInternal(int MonitorPoint, int ChannelType, int ChannelNumber,
                                                           bool Stereo)
{
    // The unit's answer to the link, or its echo of the editor's own point: nothing new.
    if (MonitorPoint == mPoint && ChannelType == mChannelType && ChannelNumber == mChannel && Stereo == mStereo)
        return;
    mPoint = MonitorPoint;
    mChannelType = ChannelType;
    mChannel = ChannelNumber;
    mStereo = Stereo;
    emit monitorPointChangedSignal();
}

QString cMonitoringNetObject::monitoringPointInfo() const
{
    // Decides on the point alone, so the channel fields are not looked at when monitoring is off.
    if (mPoint == nMonitorPoint::MONITOR_OFF)
        return QStringLiteral("Off");
    QString channel;
    bool crossoverWay = false;
    if (mChannelType == 0) {
        const auto* input = qobject_cast<const cInputChannelBackend*>(mUnit.inputChannelBackend(mChannel));
        if (!input) {
            DEBUG_DIAGNOSTIC_TRACE("Monitoring point invalid input %d", mChannel + 1);
            channel = QStringLiteral("I/P%1").arg(mChannel + 1);
        } else {
            // Channel numbers are stored from 0 and shown from 1: channel 4 in stereo, named
            // "Vox", at the PEQ reads "I/P5/6(Vox) Post PEQ".
            channel = mStereo ? QStringLiteral("I/P%1/%2").arg(mChannel + 1).arg(mChannel + 2)
                              : QStringLiteral("I/P%1").arg(mChannel + 1);
            if (!input->name().isEmpty())
                channel += QStringLiteral("(%1)").arg(input->name());
        }
    } else {
        const cZoneChannelBackend* zone = qobject_cast<const cZoneChannelBackend*>(mUnit.zoneChannelBackend(mChannel));
        if (!zone) {
            DEBUG_DIAGNOSTIC_TRACE("Monitoring point invalid zone %d", mChannel + 1);
            channel = QStringLiteral("Zn%1").arg(mChannel + 1);
        } else {
            int parent = 0;
            int way = 0;
            const cSystemManagerMixerConfigurationDiscovery* mixer = mUnit.MixerConfigurationDiscovery();
            // A crossover way is described through its parent zone: way 1 of a mono parent
            // numbered 2 and named "Main" reads "Zn3(Main)X2". The parent and way are used only
            // when this call returns true.
            if (mixer && mixer->isZoneXOverWay(mChannel, &parent, &way)) {
                crossoverWay = true;
                zone = qobject_cast<const cZoneChannelBackend*>(mUnit.zoneChannelBackend(parent));
                if (!zone) {
                    DEBUG_DIAGNOSTIC_TRACE("Monitoring point XOver invalid Zone %d Parent %d Way %d", mChannel + 1,
                                           parent + 1, way);
                    channel = QStringLiteral("Zn%1X%2").arg(parent + 1).arg(way + 1);
                }
            }
            if (zone) {
                // Taken from the backend rather than mChannel, because zone may by now be the
                // parent.
                const int number = zone->channelNumber();
                channel = mStereo ? QStringLiteral("Zn%1/%2").arg(number + 1).arg(number + 2)
                                  : QStringLiteral("Zn%1").arg(number + 1);
                if (!zone->name().isEmpty())
                    channel += QStringLiteral("(%1)").arg(zone->name());
                if (crossoverWay)
                    channel += QStringLiteral("X%1").arg(way + 1);
            }
        }
    }
    return channel + QLatin1Char(' ') + PointText(mPoint, mChannelType == 0, crossoverWay);
}
