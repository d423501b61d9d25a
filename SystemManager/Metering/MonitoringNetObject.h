#pragma once

#include "QtGUIComponents/QObjectCppOwned.h"
#include "SystemManager/Metering/MonitoringPointInterface.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/VNNetMessage.h"

#include <QtCore/QObject>
#include <QtCore/QString>

class cConnectedUnit;

/// The points of a channel's processing chain the unit can send to its monitor output (QML:
/// MonitorPointEnum). Not nMonitor: the unit's software in this program already has that one.
namespace nMonitorPoint {
Q_NAMESPACE
enum eMonitorSourcePoint
{
    MONITOR_OFF = 0,
    MONITOR_PREAMP = 1,
    MONITOR_TRIM = 2,
    MONITOR_GATE = 3,
    MONITOR_GATE_SC_FILTER = 4,
    MONITOR_INSERT_RETURN_A = 5,
    MONITOR_PEQ = 6,
    MONITOR_COMP = 7,
    MONITOR_COMP_SC_FILTER = 8,
    MONITOR_INSERT_RETURN_B = 9,
    MONITOR_GEQ_PEQ = 10,
    MONITOR_DELAY = 11,
    MONITOR_AMM = 12,
    MONITOR_FADER = 13,
    MONITOR_LIMITER = 14,
};
Q_ENUM_NS(eMonitorSourcePoint)
} // namespace nMonitorPoint

/// The editor's side of the unit's monitoring point ("SM Monitoring"): sends the point chosen in
/// the editor to the unit's "Monitor Manager", follows the point the unit reports (another
/// client's too), and describes the current point for the screens. The current point is read and
/// written on the GUI thread only; the unit's reports reach it through a queued signal. Made under
/// the poll lock by the per-unit object graph, released with UnregisterAndDeleteLater.
class cMonitoringNetObject : public cQObjectCppOwned, public cNetObject, public cMonitoringPointInterface
{
    Q_OBJECT

public:
    static constexpr UWORD kPointMethod = 4096;
    static constexpr UBYTE kLinkSync = 255;
    static constexpr int kClearedType = 2;

    /// Poll lock held by the caller.
    explicit cMonitoringNetObject(cConnectedUnit& unit, QObject* parent = nullptr);
    ~cMonitoringNetObject() override;

    /// GUI thread; sends under the poll lock. The same point again sends nothing.
    void SetMonitoringPoint(int point, int channelType, int channel, int secondChannel) override;
    void ClearMonitoringPoint() override;
    QString MonitorPointInfo() const override { return monitoringPointInfo(); }
    QString monitoringPointInfo() const;

    /// The link to the unit's "Monitor Manager", both ways; made by the constructor.
    void CreateAssignments();
    /// Syscall thread: the unit's report.
    void EntrypointMessage(cVNNetMessage& message) override;
    /// Leaves the registry (poll lock taken) and goes with the event loop.
    void UnregisterAndDeleteLater();

    int Point() const { return mPoint; }
    int ChannelType() const { return mChannelType; }
    int Channel() const { return mChannel; }
    bool Stereo() const { return mStereo; }

signals:
    void monitorPointChangedSignal();
    void monitorPointChangedSignalInternal(int MonitorPoint, int ChannelType, int ChannelNumber, bool Stereo);

private slots:
    void monitorPointChangedSlotInternal(int MonitorPoint, int ChannelType, int ChannelNumber, bool Stereo);

private:
    void Send(const UBYTE* payload, UWORD length);
    void SetCleared();

    cConnectedUnit& mUnit;
    cVNNetMessage mOutgoing;
    int mPoint = 0;
    int mChannelType = kClearedType;
    int mChannel = -1;
    bool mStereo = false;
};
