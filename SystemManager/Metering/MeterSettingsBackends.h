#pragma once

#include "QtGUIComponents/QObjectCppOwned.h"
#include "QtGUIComponents/VNNetDrivers/VNCCFormat.h"
#include "SystemManager/Core/HubBackend.h"
#include "VNNet/Core/SeekObject.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtGui/QColor>

#include <memory>

class cConnectedUnit;
class cParamHub;
class cParamHubCCDriver;
class cGridSelectionTabsBackend;
class cParamHubMultiValDriver;
class cParamHubUBYTEDriver;
class cChromaticMeterBackend;

/// Looks up one object (by its path) and sends it bodiless commands. Until it is found, and after
/// a failed look-up, it has no address: a command then goes nowhere and is reported. Made and
/// deleted under the poll lock; the answer arrives on the Syscall thread, which holds the lock,
/// and every other use takes it.
class cMeterSettingsSeekObject : public cSeekObject
{
public:
    static constexpr UWORD kNotFound = 0xFFFF;

    explicit cMeterSettingsSeekObject(const char* name);
    ~cMeterSettingsSeekObject() override;

    /// Starts the look-up. Poll lock held.
    void Seek(const char* path);
    /// Syscall thread.
    void FoundObject(const char* path, UWORD connectionId, UWORD handle) override;
    /// Sends method with no payload to the object found; false (and nothing sent) while there is
    /// none. Takes the poll lock.
    bool SendCommand(UWORD method);
    /// Takes the poll lock.
    bool IsFound() const;

private:
    UWORD mConnectionId = kNotFound;
    UWORD mObjectHandle = kNotFound;
};

/// One colour step of the unit's chromatic meter: its threshold, colour and intensity mode.
/// A child of its backend; GUI thread.
class cChromaticMeterStepBackend : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(int mappedColour READ mappedColour WRITE setMappedColour NOTIFY mappedColourChanged)
    Q_PROPERTY(QColor rgbColour READ rgbColour NOTIFY mappedColourChanged)
    Q_PROPERTY(cParamHubCCDriver* levelDriver READ levelDriver CONSTANT)
    Q_PROPERTY(cParamHubUBYTEDriver* intensityDriver READ intensityDriver CONSTANT)

public:
    cChromaticMeterStepBackend(QObject* parent, const QString& label, cParamHubCCDriver* level,
                               cParamHubUBYTEDriver* intensity, cParamHubMultiValDriver* colour);

    QString label() const { return mLabel; }
    /// The index of the colour in the mapped table; -1 when it is not there.
    int mappedColour() const;
    /// From QML: an index outside the table is refused with a report.
    void setMappedColour(int index);
    /// Invalid when a component is not a byte.
    QColor rgbColour() const;
    cParamHubCCDriver* levelDriver() const { return mLevel; }
    cParamHubUBYTEDriver* intensityDriver() const { return mIntensity; }
    cParamHubMultiValDriver* ColourDriver() const { return mColour; }

signals:
    void mappedColourChanged();

private:
    QString mLabel;
    cParamHubCCDriver* mLevel;
    cParamHubUBYTEDriver* mIntensity;
    cParamHubMultiValDriver* mColour;
};

/// The unit's chromatic meter ("Chromatic Meter"): five colour steps over a hub, the live status
/// colour while a page shows it, and its reset to defaults. Made under the poll lock by the
/// per-unit object graph, released with UnregisterAndDeleteLater; GUI thread.
class cChromaticMeterBackend : public cQObjectCppOwned, public cHubBackend
{
    Q_OBJECT
    Q_PROPERTY(QList<QObject*> steps READ steps CONSTANT)
    Q_PROPERTY(QStringList mappedColourLabels READ mappedColourLabels CONSTANT)
    Q_PROPERTY(QVariantList mappedColours READ mappedColours CONSTANT)
    Q_PROPERTY(float analogueAlignmentdB READ analogueAlignmentdB CONSTANT)
    Q_PROPERTY(QColor currentStatus READ currentStatus NOTIFY currentStatusChanged)
    Q_PROPERTY(bool currentStatusUpdatesActive READ currentStatusUpdatesActive WRITE setCurrentStatusUpdatesActive
                   NOTIFY currentStatusUpdatesActiveChanged)

public:
    static constexpr int kSteps = 5;
    static constexpr UWORD kParameters = 16;
    static constexpr UWORD kLevelBase = 4096;
    static constexpr UWORD kColourBase = 4101;
    static constexpr UWORD kIntensityBase = 4106;
    static constexpr UWORD kStatusMethod = 4111;
    static constexpr UWORD kLevelMin = 15360;
    static constexpr UWORD kLevelMax = 32000;

    /// Poll lock held by the caller.
    explicit cChromaticMeterBackend(cConnectedUnit& unit);
    ~cChromaticMeterBackend() override;

    /// The ten colours a step may take and their names.
    static const QList<QColor>& MappedColours();
    static const QStringList& MappedColourLabels();

    QList<QObject*> steps() const { return mSteps; }
    QStringList mappedColourLabels() const { return MappedColourLabels(); }
    QVariantList mappedColours() const;
    float analogueAlignmentdB() const { return 18.0f; }
    QColor currentStatus() const;
    bool currentStatusUpdatesActive() const { return mStatus != nullptr; }
    void setCurrentStatusUpdatesActive(bool active);
    cParamHub* Hub() const { return mHub; }
    cMeterSettingsSeekObject* Seek() const { return mSeek.get(); }

    /// The unit's defaults; nothing is sent until the unit's object is found.
    Q_INVOKABLE void reset();
    /// A step's threshold code as the page shows it: its gain with the analogue alignment added,
    /// in dB with one decimal.
    Q_INVOKABLE QString levelText(int code) const;

signals:
    void currentStatusChanged();
    void currentStatusUpdatesActiveChanged();

private:
    /// Poll lock held, after the hub: the hub is forgotten and the seek leaves the registry.
    void ReleaseOwnNetObjects() override;

    std::unique_ptr<cMeterSettingsSeekObject> mSeek;
    cParamHub* mHub; // owned by the base, null once let go of
    QList<QObject*> mSteps;
    cParamHubMultiValDriver* mStatus = nullptr;
};

/// How a ballistics setting of the meter repeater reads. The rates are 1/256 dB per meter update
/// (one every 20 ms), offset by 0x8000: a rise or fall reads as the time the meter takes to move
/// 40 dB at that rate ("533 ms" for the default fall of 1.5 dB an update); the hold counts updates
/// and reads in seconds ("0.50 s"), with 0, the endless hold, as "Inf". GUI thread.
class cBallisticsFormat : public cVNCCFormat
{
    Q_OBJECT

public:
    enum eKind
    {
        eRise,
        eFall,
        eHold
    };
    static constexpr int kUpdateMilliseconds = 20;
    static constexpr int kTravelDb = 40;

    explicit cBallisticsFormat(eKind kind, QObject* parent = nullptr);

    cValueUnitStrings InterpretValue(UWORD Value, double Exponent) const override;

    /// The whole milliseconds a rate code takes to move 40 dB; 0 for a code that does not move
    /// the meter that way.
    static int RateMilliseconds(eKind kind, UWORD code);
    /// The rate code nearest to moving 40 dB in that many milliseconds (at least 1).
    static UWORD RateCode(eKind kind, int milliseconds);

private:
    const eKind mKind;
};

/// One ballistics setting as the page's spin box edits it, in the unit the page shows: whole
/// milliseconds for the rates, meter updates for the hold (whose top, and anything typed above
/// it, is the endless hold). Converts to and from its driver's code, which it writes; texts are
/// the driver's format. A child of the ballistics backend; GUI thread.
class cBallisticsSetting : public QObject
{
    Q_OBJECT
    Q_PROPERTY(cParamHubCCDriver* driver READ driver CONSTANT)
    Q_PROPERTY(int from READ from CONSTANT)
    Q_PROPERTY(int to READ to CONSTANT)
    Q_PROPERTY(int stepSize READ stepSize CONSTANT)
    Q_PROPERTY(int value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(QString text READ text NOTIFY valueChanged)

public:
    cBallisticsSetting(cBallisticsFormat::eKind kind, cParamHubCCDriver* driver, QObject* parent);

    cParamHubCCDriver* driver() const { return mDriver; }
    int from() const { return mFrom; }
    int to() const { return mTo; }
    int stepSize() const { return mStep; }
    int value() const;
    /// Kept inside from..to and written to the driver as its code.
    void setValue(int value);
    QString text() const;

    /// The text the driver would show for a spin-box value.
    Q_INVOKABLE QString textOf(int value) const;
    /// A typed text as a spin-box value: a number in the unit shown ("250", "250 ms", "0.5 s",
    /// "Inf" for the hold); the current value for a text that is none.
    Q_INVOKABLE int valueOf(const QString& text) const;

signals:
    void valueChanged();

private:
    UWORD CodeOf(int value) const;

    const cBallisticsFormat::eKind mKind;
    cParamHubCCDriver* const mDriver;
    int mFrom = 0;
    int mTo = 0;
    int mStep = 1;
};

/// The attack, release and peak hold of the editor's own meter repeater ("SM Meter Repeater"),
/// its peak-hold reset, and the channel whose meter the page shows as an example. Made under the
/// poll lock by the per-unit object graph, released with UnregisterAndDeleteLater; GUI thread.
class cMeteringBallisticsBackend : public cQObjectCppOwned, public cHubBackend
{
    Q_OBJECT
    Q_PROPERTY(cParamHubCCDriver* attackDriver READ attackDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* decayDriver READ decayDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* peakHoldDriver READ peakHoldDriver CONSTANT)
    Q_PROPERTY(QObject* exampleChannelBackend READ exampleChannelBackend NOTIFY exampleChannelBackendChanged)
    /// The three settings as the page edits them.
    Q_PROPERTY(cBallisticsSetting* attack READ attack CONSTANT)
    Q_PROPERTY(cBallisticsSetting* release READ release CONSTANT)
    Q_PROPERTY(cBallisticsSetting* peakHold READ peakHold CONSTANT)

public:
    static constexpr UWORD kParameters = 1607;
    static constexpr UWORD kAttackMethod = 5587;
    static constexpr UWORD kDecayMethod = 5588;
    static constexpr UWORD kPeakHoldMethod = 5589;
    static constexpr UWORD kPeakResetMethod = 5590;
    // The meter-source popup: 8 columns of 100 × 30 items, at least 200 × 100.
    static constexpr int kSourceGridColumns = 8;
    static constexpr int kSourceItemWidth = 100;
    static constexpr int kSourceItemHeight = 30;
    static constexpr int kSourceGridMinimumWidth = 200;
    static constexpr int kSourceGridMinimumHeight = 100;

    /// Poll lock held by the caller.
    explicit cMeteringBallisticsBackend(cConnectedUnit& unit);
    ~cMeteringBallisticsBackend() override;

    cParamHubCCDriver* attackDriver() const { return mAttack; }
    cParamHubCCDriver* decayDriver() const { return mDecay; }
    cParamHubCCDriver* peakHoldDriver() const { return mPeakHold; }
    cBallisticsSetting* attack() const { return mAttackSetting; }
    cBallisticsSetting* release() const { return mReleaseSetting; }
    cBallisticsSetting* peakHold() const { return mPeakHoldSetting; }
    QObject* exampleChannelBackend() const;
    cMeterSettingsSeekObject* Seek() const { return mSeek.get(); }

    Q_INVOKABLE void peakHoldReset();
    Q_INVOKABLE void reset();
    /// ChannelType 0: input ChannelIndex, else zone ChannelIndex.
    Q_INVOKABLE void gridItemChosen(int grid, int ChannelIndex, int ChannelType);
    /// A new popup model for choosing the example meter: an "Inputs" and a "Zones" page, one
    /// item per channel (a stereo pair's right half an invisible place holder), the current
    /// example selected; its choice comes back through gridItemChosen. QML owns it.
    Q_INVOKABLE cGridSelectionTabsBackend* createMeterSourceSelection();

public slots:
    /// A zone example beyond the zones in use falls back to input 1.
    void numberOfZonesChanged();

signals:
    void exampleChannelBackendChanged();

private:
    /// Poll lock held, after the hub: the hub is forgotten and the seek leaves the registry.
    void ReleaseOwnNetObjects() override;

    cConnectedUnit& mUnit;
    std::unique_ptr<cMeterSettingsSeekObject> mSeek;
    cParamHub* mHub; // owned by the base, null once let go of
    cParamHubCCDriver* mAttack = nullptr;
    cParamHubCCDriver* mDecay = nullptr;
    cParamHubCCDriver* mPeakHold = nullptr;
    cBallisticsFormat* mRiseFormat = nullptr;
    cBallisticsFormat* mFallFormat = nullptr;
    cBallisticsFormat* mHoldFormat = nullptr;
    cBallisticsSetting* mAttackSetting = nullptr;
    cBallisticsSetting* mReleaseSetting = nullptr;
    cBallisticsSetting* mPeakHoldSetting = nullptr;
    int mExampleInput = 0;
    int mExampleZone = -1;
};
