#pragma once

#include "QtGUIComponents/QObjectCppOwned.h"
#include "SystemManager/Core/ProcessingBackend.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SeekObject.h"

#include <QtCore/QList>
#include <QtCore/QStringList>

#include <string>

class cGEQDriver;
class cGEQFormBackend;
class cParamHub;
class cParamHubBoolDriver;
class cParamHubUBYTEDriver;
class cPEQBandDriverInterface;
class cProcessingZone;
class cQtSignalSlotMeterDriver;

/// The 28 band faders of a graphic EQ (QML "GEQBackend", uncreatable): CC drivers of the form's
/// hub in band order. A child of its form backend; the drivers belong to the hub. GUI thread.
class cGEQBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<QObject*> faderDrivers READ faderDrivers CONSTANT)
    /// Each fader's band centre as the graph labels it ("31" to "16k").
    Q_PROPERTY(QStringList bandLabels READ bandLabels CONSTANT)

public:
    /// The first band's gain and the gains' range, -12 dB to +12 dB.
    static constexpr UWORD kFirstFaderMethod = 4129;
    static constexpr UWORD kFaderMin = 0x7400;
    static constexpr UWORD kFaderMax = 0x8C00;

    cGEQBackend(cParamHub& hub, UBYTE bandCount, int zone, int way, QObject* parent);

    QList<QObject*> faderDrivers() const { return mFaderDrivers; }
    QStringList bandLabels() const;
    int Zone() const { return mZone; }
    int Way() const { return mWay; }

private:
    int mZone;
    int mWay;
    QList<QObject*> mFaderDrivers;
};

/// Finds the unit object that a reset is sent to and sends it M_ALL_COPY_DEFAULT_TO_CURRENT_STORE,
/// at once when the object is known, else as soon as it is found. Owned by its backend, made and
/// deleted under the poll lock; its state is touched under the poll lock only (the seek's answer
/// arrives on the Syscall thread, which holds it).
class cResetSeekObject : public cSeekObject
{
public:
    static constexpr UWORD kNotFound = 0xFFFF;

    explicit cResetSeekObject(const char* name);
    ~cResetSeekObject() override;

    /// Forgets the object and seeks path. Takes the poll lock.
    void Link(const char* path);
    /// Syscall thread: a not-found answer (connection 0xFFFF) is ignored.
    void FoundObject(const char* path, UWORD connectionId, UWORD handle) override;
    /// Sends the reset now when the object is found, else marks it pending. Takes the poll lock.
    void SendResetMessage();

    /// Takes the poll lock.
    bool IsFound() const;
    bool IsResetPending() const;

private:
    /// Poll lock held.
    void SendReset();

    UWORD mConnectionId = kNotFound;
    UWORD mObjectHandle = kNotFound;
    bool mFound = false;
    bool mResetPending = false;
};

/// The GEQ-PEQ block's bypass as the pages show it (QML property value): bypassed while the GEQ
/// is bypassed and the second PEQ fully bypassed; setting it sets both. Owned by its form
/// backend; GUI thread.
class cGEQPEQBypassDriver : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(bool value READ value WRITE setValue NOTIFY valueChanged)

public:
    cGEQPEQBypassDriver(cParamHubBoolDriver& geqBypass, cPEQBandDriverInterface& peq, QObject* parent);

    bool value() const;
    void setValue(bool value);

signals:
    void valueChanged();

private:
    cParamHubBoolDriver& mGEQBypass;
    cPEQBandDriverInterface& mPEQ;
};

/// The editor's face of one GEQ-PEQ block of a zone (way -1) or of a crossover way (0 to 3)
/// (QML "GEQFormBackend", uncreatable): a hub of the unit's GEQ intermediate (bypass, mode, 28
/// band gains) with the faders, the graph driver that the unit sends the bands' biquads to, the
/// block's second PEQ, the combined bypass, two output meters and a reset of the unit's GEQ.
/// Made by its zone backend (five per zone), which calls RecreateLinks whenever it links to the
/// unit and lets go of it with UnregisterAndDeleteLater; GUI thread.
class cGEQFormBackend : public cProcessingBackend
{
    Q_OBJECT
    Q_PROPERTY(cGEQBackend* geqBackend READ geqBackend CONSTANT)
    Q_PROPERTY(cGEQDriver* geqGraphDriver READ geqGraphDriver CONSTANT)
    Q_PROPERTY(cPEQBandDriverInterface* peqBackend READ peqBackend CONSTANT)
    Q_PROPERTY(cGEQPEQBypassDriver* bypassDriver READ bypassDriver CONSTANT)
    Q_PROPERTY(bool unitTypeIsGEQ READ unitTypeIsGEQ WRITE setUnitTypeIsGEQ NOTIFY geqTypeChanged)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterOutputDriver READ meterOutputDriver NOTIFY meterOutputDriverChanged)
    Q_PROPERTY(
        cQtSignalSlotMeterDriver* meterOutputRHSDriver READ meterOutputRHSDriver NOTIFY meterOutputRHSDriverChanged)

public:
    static constexpr UWORD kNumberOfParameters = 61;
    static constexpr int kBands = 28;
    static constexpr UWORD kBypassMethod = 4096;
    static constexpr UWORD kModeMethod = 4098;
    /// The mode in which the block works as a second parametric EQ.
    static constexpr UBYTE kParametricMode = 4;
    // The intermediate's parameters that the graph driver is linked from.
    static constexpr UWORD kGraphBypassMethod = 4096;
    static constexpr UWORD kGraphBandMethod = 4099;
    static constexpr UWORD kGraphRedrawMethod = 4100;
    /// The metering repeater's GEQ output meters, plus the mix.
    static constexpr UWORD kOutputMeter = 4936;

    /// way -1 for the zone's own block. Takes the poll lock for the networked objects; nothing
    /// is linked before RecreateLinks.
    cGEQFormBackend(cConnectedUnit& unit, cProcessingZone* zone, int way);
    ~cGEQFormBackend() override;

    /// Retargets the hub and the PEQ, links the graph driver, seeks the unit's GEQ and names and
    /// links the meters. A zone beyond the zones in use, the right half of a stereo pair, or a way
    /// the zone does not have links nothing and keeps the previous links: their intermediates do
    /// not exist, and a link to one would hold every later link of the unit.
    void RecreateLinks() override;

    // The names this block uses (the unit's objects without the unit's path).
    std::string HubName() const;
    std::string GraphDriverName() const;
    std::string ResetSeekName() const;
    std::string PEQSeekName() const;
    std::string IntermediateName() const;
    /// The unit's GEQ object, named after the zone's current number of ways.
    std::string UnitObjectName() const;
    std::string MeterName(bool right) const;

    cParamHub* Hub() const { return mHub; }
    cParamHubBoolDriver* GEQBypassDriver() const { return mGEQBypass; }
    cParamHubUBYTEDriver* ModeDriver() const { return mMode; }
    cResetSeekObject& ResetSeek() const { return *mResetSeek; }

    cGEQBackend* geqBackend() const { return mGEQBackend; }
    cGEQDriver* geqGraphDriver() const { return mGraphDriver; }
    cPEQBandDriverInterface* peqBackend() const { return mPEQ; }
    cGEQPEQBypassDriver* bypassDriver() const { return mBypassDriver; }
    cQtSignalSlotMeterDriver* meterOutputDriver() const { return mMeterLeft; }
    /// Null unless the zone is the left half of a stereo pair.
    cQtSignalSlotMeterDriver* meterOutputRHSDriver() const;
    cQtSignalSlotMeterDriver* RightMeter() const { return mMeterRight; }

    /// The mode reads anything but the parametric one.
    bool unitTypeIsGEQ() const;
    /// Writes the mode (0 for the graphic EQ, 4 for the parametric) only when it changes.
    void setUnitTypeIsGEQ(bool geq);
    bool bypassed() const;
    void setBypassed(bool bypassed);

    /// Resets the unit's GEQ (at once when found, else once found), then the second PEQ.
    Q_INVOKABLE void reset();

signals:
    void geqTypeChanged();
    /// Never emitted: the left meter stays the same object.
    void meterOutputDriverChanged();
    void meterOutputRHSDriverChanged();

protected:
    /// The meters', the graph driver's, the reset seek's and the PEQ hub's networked objects.
    void ReleaseOwnNetObjects() override;

private:
    std::string Named(const char* zoneFormat, const char* wayFormat) const;

    cProcessingZone* mZoneFace;
    int mWay;
    cParamHub* mHub = nullptr;
    cPEQBandDriverInterface* mPEQ = nullptr;
    cGEQBackend* mGEQBackend = nullptr;
    cGEQDriver* mGraphDriver = nullptr;
    cParamHubBoolDriver* mGEQBypass = nullptr;
    cParamHubUBYTEDriver* mMode = nullptr;
    tNetObjectPtr<cResetSeekObject> mResetSeek;
    cGEQPEQBypassDriver* mBypassDriver = nullptr;
    cQtSignalSlotMeterDriver* mMeterLeft = nullptr;
    cQtSignalSlotMeterDriver* mMeterRight = nullptr;
};
