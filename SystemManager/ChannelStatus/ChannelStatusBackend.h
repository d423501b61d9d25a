#pragma once

#include "Common/Tether/TobrinStatusManager.h"
#include "SystemManager/Core/ChannelStatus.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QPointer>

class cConnectedUnit;
class cParamHub;
class cPortBBackend;
class cTobrinStatusBackend;
struct sAudioSource;

/// Whether each source and output of the connected unit really exists, which socket a source
/// has and whether an output's sample rate can be set: answered at each call from the unit port's
/// expander status, the Port B backend and the Port B socket types, with no copy of any of them,
/// and their changes passed on. Made by the per-unit object graph after the objects it reads and
/// released before them with UnregisterAndDeleteLater; GUI thread.
class cChannelStatusBackend : public cChannelStatus, public cTobrinStatusManagerParent
{
    Q_OBJECT

public:
    /// The socket type of Port B channel c is socketTypes' parameter 4096 + c.
    static constexpr int kSocketTypeChannels = 128;
    /// The time from the first change of a burst to combinedStatusChanged.
    static constexpr int kCombinedDelayMs = 500;

    /// unitPort: null for a unit without its own expander port. Any of the three may be null.
    cChannelStatusBackend(cConnectedUnit& unit, cTobrinStatusBackend* unitPort, cPortBBackend* portB,
                          cParamHub* socketTypes);
    ~cChannelStatusBackend() override;

    bool AudioSourcePresent(const sAudioSource& source) const;
    /// 0 no input socket, 1 digital, 2 analogue with a mic pre; Port B's 3 (deluxe mic) passes.
    UBYTE AudioSourceInputType(const sAudioSource& source) const;
    bool OutputChannelPresent(int patchType, int index) const;
    bool OutputChannelSupportsSRC(int patchType, int index) const;
    /// A converter serves both outputs of a pair.
    bool OutputChannelSRCSharedPair(int patchType, int index) const;
    /// No output here shares its converter with its whole port.
    bool OutputChannelSRCSharedPort(int, int) const { return false; }

    /// A combined report waits for its timer.
    bool CombinedReportPending() const { return mPending; }

    void UnregisterAndDeleteLater();

    // cTobrinStatusManagerParent: the expander backends signal their own changes.
    void DeviceStatusAboutToChange(cTobrinStatusManager::eTobrinLocation,
                                   const cTobrinStatusManager::sTobrinDeviceStatus*) override
    {
    }
    void DeviceStatusChanged(cTobrinStatusManager::eTobrinLocation,
                             const cTobrinStatusManager::sTobrinDeviceStatus*) override
    {
    }

public slots:
    void anyChangesSlot();
    void anyChangesTimeoutSlot();

private:
    /// The three specific signals and the combined report follow the sender's signal.
    template <typename tSender>
    void FollowChanges(tSender* sender, void (tSender::*signal)());

    cConnectedUnit& mUnit;
    QPointer<cTobrinStatusBackend> mUnitPort;
    QPointer<cPortBBackend> mPortB;
    QPointer<cParamHub> mSocketTypes;
    bool mPending = false;
};
