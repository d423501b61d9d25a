#pragma once

#include "QtGUIComponents/QObjectCppOwned.h"
#include "SystemManager/Core/ParamHub.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/NetObjectOwner.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QPointer>
#include <QtCore/QVector>

#include <vector>

class cConnectedUnit;
class cParamHubBoolDriver;

/// The editor's one model of what is assigned to what on the connected unit: inputs and zones to
/// zones, inputs and zones to control groups, expander returns to zones (Boolean drivers of the
/// graph's three mixer hubs, fetched once), and every input-to-zone crosspoint's set of 32 control
/// groups, which it mirrors itself as the networked object "SM Assigns Hub" linked both ways to
/// the unit's "Mixer". Messages are decoded on the Syscall thread and applied on the GUI thread;
/// sends are made under the poll lock. Made by the per-unit object graph after the mixer hubs;
/// native ownership; released with UnregisterAndDeleteLater. GUI thread. The drivers' changes
/// reach it as the watcher of the three mixer hubs (one entry each, not a connection per driver).
class cAssignsHub : public cQObjectCppOwned, public cNetObject, public cNetObjectOwner, public cParamHubBoolWatcher
{
    Q_OBJECT

public:
    static constexpr int kGroups = 32;
    /// The unit reserves 64 inputs and 64 zones in its parameter numbering on every size.
    static constexpr int kStride = 64;
    static constexpr UWORD kParameters = 4097;
    static constexpr UWORD kBulkMethod = 4096;
    static constexpr UWORD kFirstCrosspointMethod = 4097; // plus 64 × input + zone
    static constexpr UWORD kBulkRunBytes = 5;
    // Unit parameters (parameter numbers).
    static constexpr UWORD kInputToZone = 0x5000;      // "Mixer", plus 64 × input + zone
    static constexpr UWORD kZoneToZone = 0x5000;       // "Mix Mixer", plus 64 × from + to
    static constexpr UWORD kInputToGroup = 0x72E0;     // "Mixer", plus 32 × input + group
    static constexpr UWORD kZoneToGroup = 0x7AE0;      // "Mixer", plus 32 × zone + group
    static constexpr UWORD kExpanderToZone = 0x3000;   // "Expander Return Mixer", plus 64 × return + zone
    static constexpr UWORD kCrosspointGroups = 0x82E0; // "Mixer", plus 64 × input + zone

    /// The counts and hubs come from unit (the graph's hubs must exist); queues the links to the
    /// unit's "Mixer". Takes the poll lock for what it registers.
    explicit cAssignsHub(cConnectedUnit& unit);
    ~cAssignsHub() override;
    cAssignsHub(const cAssignsHub&) = delete;
    cAssignsHub& operator=(const cAssignsHub&) = delete;

    int Inputs() const { return mInputs; }
    int Zones() const { return mZones; }
    int ExpanderReturns() const { return mReturns; }

    // Queries: false, with a report, for indices outside the unit's counts.
    bool inputToZone(int input, int zone) const;
    bool zoneToZone(int from, int to) const;
    bool inputToGroup(int input, int group) const;
    bool zoneToGroup(int zone, int group) const;
    bool expanderToZone(int expanderReturn, int zone) const;
    /// group -1: whether the crosspoint belongs to any group.
    bool crosspointToGroup(int input, int zone, int group) const;
    bool crosspointToGroups(int input, int zone) const;
    /// Empty, with a report, outside the counts.
    QVector<bool> crosspointToGroupsVector(int input, int zone) const;

    // Setters: nothing, with a report, outside the counts.
    void setInputToZone(int input, int zone, bool on);
    void setZoneToZone(int from, int to, bool on);
    void setInputToGroup(int input, int group, bool on);
    void setZoneToGroup(int zone, int group, bool on);
    void setExpanderToZone(int expanderReturn, int zone, bool on);
    void setCrosspointToGroup(int input, int zone, int group, bool on);
    /// Refused, with a report, unless set holds 32 entries.
    void setCrosspointToGroups(int input, int zone, const QVector<bool>& set);

    // cNetObject: Syscall thread; touches no state.
    void EntrypointMessage(cVNNetMessage& message) override;
    // cNetObjectOwner: poll lock held.
    void UnregisterNetObjects() override;

signals:
    void inputToZoneChanged(int Input, int Zone);
    void expanderToZoneChanged(int Input, int Zone);
    void zoneToZoneChanged(int ZoneFrom, int ZoneTo);
    void inputToGroupChanged(int Input, int Group);
    void zoneToGroupChanged(int Zone, int Group);
    void crosspointToGroupsChanged(int Input, int Zone);
    void InternalCrosspointGroupsChangedSignal(int Input, int Zone, QVector<bool> Set);

public slots:
    void InternalCrosspointGroupsChangedSlot(int Input, int Zone, QVector<bool> Set);

private:
    // cParamHubBoolWatcher: a driver of one of the three mixer hubs changed.
    void BoolParamChanged(const cParamHub& hub, int index) override;
    void CreateAssignments();
    /// Stores a changed set, sends it, tells the editor.
    void Apply(int input, int zone, const QVector<bool>& set, bool send);
    void SendSet(int input, int zone);
    bool CheckCrosspoint(const char* what, int input, int zone) const;
    bool CheckPair(const char* what, int first, int firstCount, int second, int secondCount) const;
    static bool Value(const cParamHubBoolDriver* driver);

    cConnectedUnit& mUnit;
    // Watched; they may go before this hub.
    QPointer<cParamHub> mMixer;
    QPointer<cParamHub> mMixMixer;
    QPointer<cParamHub> mExpanderReturns;
    const int mInputs;
    const int mZones;
    const int mReturns;
    std::vector<cParamHubBoolDriver*> mInputToZone;
    std::vector<cParamHubBoolDriver*> mZoneToZone;
    std::vector<cParamHubBoolDriver*> mInputToGroup;
    std::vector<cParamHubBoolDriver*> mZoneToGroup;
    std::vector<cParamHubBoolDriver*> mExpanderToZone;
    std::vector<QVector<bool>> mGroupSets;
    std::vector<bool> mAnyGroup;
    bool mUnregistered = false;
    cVNNetMessage mOutgoing;
};
