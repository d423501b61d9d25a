/*
 * Gives QML one object for a send into a zone, whether its source is an input, another zone or an
 * expander return. Each class sits on cCrosspointBase, which follows the on switch and makes the
 * fader and mute drivers later; the private overrides here are the hooks through which that base
 * reports back, and they lead to Qt signals. The kind flags, drivers, name, colour and meters have
 * the same property names in all three classes, so a page can read them alike from any strip.
 * Fader and mute read null until additionalDriversCreated, so bindings must cope with null first.
 */
#pragma once

#include "QtGUIComponents/QObjectCppOwned.h"
#include "SystemManager/Channels/CrosspointBase.h"
#include "SystemManager/Channels/GroupBackend.h"
#include "SystemManager/Channels/InputChannelBackend.h"
#include "SystemManager/Core/ParamHub.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QString>
#include <QtGui/QColor>

class cConnectedUnit;
class cInputChannelBackend;
class cParamHub;
class cParamHubBoolDriver;
class cParamHubCCDriver;
class cQtSignalSlotMeterDriver;
class cZoneChannelBackend;

// The three crosspoint kinds share their driver life and their zone strip's list in
// cCrosspointBase; each is its own QObject with the properties its pages read.

/// The send of one input into one zone ("SM Mixer Hub", x = 64 × input + zone), as its strip on
/// the zone's crosspoint page and the input strip show it: on switch, lazily made fader, mute
/// and total gain, the input's name, colour and meters, the zone's name and colour, and its
/// control-group summary. Made by the object graph for every zone and input; GUI thread.
class cZoneInputCrossBackend : public cInputCrosspoint, public cCrosspointBase, public cGroupMember
{
    Q_OBJECT
    Q_PROPERTY(bool isZoneStereoLHS READ isZoneStereoLHS NOTIFY isStereoLHSChanged)
    Q_PROPERTY(bool isZoneStereoRHS READ isZoneStereoRHS NOTIFY isStereoRHSChanged)
    Q_PROPERTY(bool isInputStereoLHS READ isInputStereoLHS NOTIFY isStereoLHSChanged)
    Q_PROPERTY(bool isInputStereoRHS READ isInputStereoRHS NOTIFY isStereoRHSChanged)
    Q_PROPERTY(bool isInputChannel READ isOtherKind CONSTANT)
    Q_PROPERTY(bool isZoneChannel READ isOtherKind CONSTANT)
    Q_PROPERTY(bool isZoneZoneCross READ isOtherKind CONSTANT)
    Q_PROPERTY(bool isZoneExpanderCross READ isOtherKind CONSTANT)
    Q_PROPERTY(bool isGroup READ isOtherKind CONSTANT)
    Q_PROPERTY(bool isZoneInputCross READ isZoneInputCross CONSTANT)
    Q_PROPERTY(int zoneNumber READ zoneNumber CONSTANT)
    Q_PROPERTY(int inputNumber READ inputNumber CONSTANT)
    Q_PROPERTY(int channelNumber READ inputNumber CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* assignSwitchDriver READ assignSwitchDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* faderDriver READ faderDriver NOTIFY additionalDriversCreated)
    Q_PROPERTY(cParamHubBoolDriver* muteSwitchDriver READ muteSwitchDriver NOTIFY additionalDriversCreated)
    Q_PROPERTY(cParamHubCCDriver* totalGainDriver READ totalGainDriver NOTIFY additionalDriversCreated)
    Q_PROPERTY(QString groupGainSummary READ groupGainSummary NOTIFY groupGainSummaryChanged)
    Q_PROPERTY(QColor colour READ colour NOTIFY colourChanged)
    Q_PROPERTY(int colourIndex READ colourIndex NOTIFY colourChanged)
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(QColor zoneColour READ zoneColour NOTIFY zoneColourChanged)
    Q_PROPERTY(int zoneColourIndex READ zoneColourIndex NOTIFY zoneColourChanged)
    Q_PROPERTY(QString zoneName READ zoneName NOTIFY zoneNameChanged)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterDriver READ meterDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* rhsMeterDriver READ rhsMeterDriver CONSTANT)

public:
    // The order is on switch, fader, mute, as sCrosspointParameters declares them, and x is added
    // to each. Input 2 in zone 3 gives x = 64 × 2 + 3 = 131 (0x83), so its on switch is 0x5083,
    // its fader 0x2083 and its mute 0x4083.
    static constexpr sCrosspointParameters kParameters{0x5000, 0x2000, 0x4000};
    // Starts right where the on switches end: 64 inputs by 64 zones take 0x1000 values, 0x5000 to
    // 0x5FFF. A larger x would run from one block into the next.
    static constexpr UWORD kTotalGainBase = 0x6000;
    // Kept apart from kParameters, so the base's RefreshLinks, which goes through the three bases
    // there, does not ask for it again.
    static constexpr UWORD kGroupAssignBase = 0x82E0;

    /// zonePartner: the crosspoint of the same input in the zone before, for an odd zone (the
    /// two point at each other); the input partner is not used. The backends may be null.
    /// parent: its QObject parent; null: the unit's backend parent.
    cZoneInputCrossBackend(cConnectedUnit& unit, int zone, int input, cZoneInputCrossBackend* zonePartner,
                           cZoneInputCrossBackend* inputPartner, cInputChannelBackend* inputBackend,
                           cZoneChannelBackend* zoneBackend, QObject* parent = nullptr);
    ~cZoneInputCrossBackend() override;

    // cInputCrosspoint and cZoneCrosspoint
    bool ListIn(cInputChannelBackend* strip) override;
    // Two base classes declare this function, and an implementation inherited from one does not
    // override the other's. The forwarder answers for both; the qualified name keeps it from
    // calling itself.
    bool IsAssigned() const override { return cCrosspointBase::IsAssigned(); }
    int ZoneNumber() const override { return mZone; }
    bool IsZoneStereoRHS() const override { return mIsZoneStereoRHS; }
    // The base's function of this name is not virtual, so AssignChanged and
    // EnableAdditionalDrivers call it directly. This override serves callers that hold the
    // crosspoint as a cInputCrosspoint, and both ways end in the same code.
    void ConfirmAdditionalDrivers() override { cCrosspointBase::ConfirmAdditionalDrivers(); }
    void SetAssigned(bool assigned) override;
    // cCrosspointBase is not a QObject, so a list that holds the crosspoint through that side
    // needs this to get the object QML can use.
    QObject* CrosspointObject() override { return this; }
    // Lets a holder of the plain interface tell the three kinds apart without a cast.
    eKind Kind() const override { return eKind::eInput; }
    bool IsActiveWith(int zonesInUse) const override;
    // cGroupMember
    void GroupSummaryChanged() override { emit groupGainSummaryChanged(); }

    void SetZoneStereoLHS(bool stereo);
    void SetZoneStereoRHS(bool stereo);
    void SetInputStereoLHS(bool stereo);
    void SetInputStereoRHS(bool stereo);
    /// The assignment hub's group sets changed for this crosspoint.
    void GroupAssignmentsChanged() { GroupSummaryChanged(); }
    // Null for a crosspoint without a partner, so callers must check. With zones 2 and 3, the
    // crosspoint of zone 3 is given that of zone 2, for the same input.
    cZoneInputCrossBackend* ZonePartner() const { return mZonePartner; }
    // Overridden because this kind can stand in two lists, the zone strip's and the input strip's,
    // while the base clears only its pointer to the zone strip.
    void ForgetLists() override;

    bool isZoneStereoLHS() const { return mIsZoneStereoLHS; }
    bool isZoneStereoRHS() const { return mIsZoneStereoRHS; }
    bool isInputStereoLHS() const { return mIsInputStereoLHS; }
    bool isInputStereoRHS() const { return mIsInputStereoRHS; }
    // One getter behind the five flags of the kinds this object is not. A page can thus ask any
    // strip about any kind and get false, not undefined.
    bool isOtherKind() const { return false; }
    bool isZoneInputCross() const { return true; }
    // The lower-case getters are what QML reads; ZoneNumber above gives the same value to C++
    // callers through the interface.
    int zoneNumber() const { return mZone; }
    int inputNumber() const { return mInput; }
    cParamHubBoolDriver* assignSwitchDriver() const { return AssignDriver(); }
    // Null until the crosspoint has been on and its drivers were due. Once made, the driver stays
    // when the send is switched off again, so a non-null fader does not mean that the send is on.
    cParamHubCCDriver* faderDriver() const { return mFader; }
    cParamHubBoolDriver* muteSwitchDriver() const { return mMute; }
    cParamHubCCDriver* totalGainDriver() const { return mTotalGain; }
    QString groupGainSummary() const;
    // Colour, index and names have no field in this class, so a page sees a change only when the
    // matching signal makes it read again.
    QColor colour() const;
    int colourIndex() const;
    QString name() const;
    QColor zoneColour() const;
    int zoneColourIndex() const;
    QString zoneName() const;
    // Declared constant to QML, as is the right-hand meter: a page reads each once and gets no
    // signal to read it again.
    cQtSignalSlotMeterDriver* meterDriver() const;
    cQtSignalSlotMeterDriver* rhsMeterDriver() const;

signals:
    // Serves both the zone and the input left-half flags, so a page reads both again when either
    // changes. Its right-half counterpart is not declared here but comes from a base class, as
    // does assignStatusChanged.
    void isStereoLHSChanged();
    void additionalDriversCreated();
    void groupGainSummaryChanged();
    void colourChanged();
    void nameChanged();
    void zoneColourChanged();
    void zoneNameChanged();

public slots:
    void assignStatusChangedSlot();

private:
    // The base's RefreshLinks covers fader, mute and on switch only; the total gain of this kind
    // lies outside that loop.
    void RefreshAllLinks();
    // The base tells just the zone strip; this kind may also be listed by an input strip, held in
    // mListingInput.
    void TellLists() override;
    void AdditionalDriversMade() override;
    // AssignChanged calls this after making any drivers that are due and before telling the lists,
    // so a page that reacts to the signal can already find the fader and mute.
    void AssignStatusChanged() override { emit assignStatusChanged(); }

    cConnectedUnit& mUnit;
    // Must stay below 64, since it is the low part of x: input 2 with zone 64 would give 192, the
    // same x as input 3 with zone 0.
    const int mZone;
    const int mInput;
    // Not const, because two crosspoints that point at each other cannot both be given the other
    // at construction; the first one made gets its partner afterwards.
    cZoneInputCrossBackend* mZonePartner = nullptr;
    bool mIsZoneStereoLHS = false;
    bool mIsZoneStereoRHS = false;
    bool mIsInputStereoLHS = false;
    bool mIsInputStereoRHS = false;
    // Which input this is, known from construction and possibly null. It is separate from
    // mListingInput, which starts null and names the strip that lists the crosspoint.
    cInputChannelBackend* mInputBackend;
    cZoneChannelBackend* mZoneBackend;
    cParamHubCCDriver* mTotalGain = nullptr;
    cInputChannelBackend* mListingInput = nullptr;
};

/// The send of one zone into another ("SM Mix Mixer Hub", x = 64 × from + to), shown among the
/// destination zone's crosspoint strips with the source zone's name, colour and meters. Made by
/// the object graph for every ordered pair of zones; GUI thread.
class cZoneZoneCrossBackend : public cQObjectCppOwned, public cCrosspointBase
{
    Q_OBJECT
    Q_PROPERTY(bool isZoneToStereoLHS READ isZoneToStereoLHS NOTIFY isStereoLHSChanged)
    Q_PROPERTY(bool isZoneFromStereoLHS READ isZoneFromStereoLHS NOTIFY isStereoLHSChanged)
    Q_PROPERTY(bool isZoneToStereoRHS READ isZoneToStereoRHS NOTIFY isStereoRHSChanged)
    Q_PROPERTY(bool isZoneFromStereoRHS READ isZoneFromStereoRHS NOTIFY isStereoRHSChanged)
    Q_PROPERTY(bool isInputChannel READ isOtherKind CONSTANT)
    Q_PROPERTY(bool isZoneChannel READ isOtherKind CONSTANT)
    Q_PROPERTY(bool isZoneInputCross READ isOtherKind CONSTANT)
    Q_PROPERTY(bool isZoneExpanderCross READ isOtherKind CONSTANT)
    Q_PROPERTY(bool isGroup READ isOtherKind CONSTANT)
    Q_PROPERTY(bool isZoneZoneCross READ isZoneZoneCross CONSTANT)
    Q_PROPERTY(int zoneToNumber READ zoneToNumber CONSTANT)
    Q_PROPERTY(int zoneFromNumber READ zoneFromNumber CONSTANT)
    Q_PROPERTY(int channelNumber READ zoneFromNumber CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* muteSwitchDriver READ muteSwitchDriver NOTIFY additionalDriversCreated)
    Q_PROPERTY(cParamHubCCDriver* faderDriver READ faderDriver NOTIFY additionalDriversCreated)
    Q_PROPERTY(cParamHubBoolDriver* assignSwitchDriver READ assignSwitchDriver CONSTANT)
    Q_PROPERTY(QColor colour READ colour NOTIFY colourChanged)
    Q_PROPERTY(int colourIndex READ colourIndex NOTIFY colourChanged)
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterDriver READ meterDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* rhsMeterDriver READ rhsMeterDriver NOTIFY isStereoLHSChanged)

public:
    // The same numbers as the input kind, but on a different hub, so they do not clash. From zone
    // 1 to zone 2, x = 64 × 1 + 2 = 66 (0x42) and the on switch is 0x5042.
    static constexpr sCrosspointParameters kParameters{0x5000, 0x2000, 0x4000};

    /// fromBackend: the source zone's backend (may be null). parent: null for the unit's backend
    /// parent.
    cZoneZoneCrossBackend(cConnectedUnit& unit, int to, int from, cZoneChannelBackend* fromBackend,
                          QObject* parent = nullptr);
    ~cZoneZoneCrossBackend() override;

    // cZoneCrosspoint
    QObject* CrosspointObject() override { return this; }
    eKind Kind() const override { return eKind::eZone; }
    bool IsActiveWith(int zonesInUse) const override;

    void SetZoneToStereoLHS(bool stereo);
    void SetZoneToStereoRHS(bool stereo);
    void SetZoneFromStereoLHS(bool stereo);
    void SetZoneFromStereoRHS(bool stereo);

    bool isZoneToStereoLHS() const { return mIsToStereoLHS; }
    bool isZoneFromStereoLHS() const { return mIsFromStereoLHS; }
    bool isZoneToStereoRHS() const { return mIsToStereoRHS; }
    bool isZoneFromStereoRHS() const { return mIsFromStereoRHS; }
    bool isOtherKind() const { return false; }
    bool isZoneZoneCross() const { return true; }
    int zoneToNumber() const { return mTo; }
    // Also read as channelNumber, because the strip stands for its source zone on the
    // destination's page.
    int zoneFromNumber() const { return mFrom; }
    cParamHubBoolDriver* muteSwitchDriver() const { return mMute; }
    cParamHubCCDriver* faderDriver() const { return mFader; }
    cParamHubBoolDriver* assignSwitchDriver() const { return AssignDriver(); }
    QColor colour() const;
    int colourIndex() const;
    QString name() const;
    cQtSignalSlotMeterDriver* meterDriver() const;
    cQtSignalSlotMeterDriver* rhsMeterDriver() const;

signals:
    // Besides the two left-half flags this makes QML read rhsMeterDriver again, so the right-hand
    // meter can change with the stereo pairing.
    void isStereoLHSChanged();
    void isStereoRHSChanged();
    void colourChanged();
    void nameChanged();
    void assignStatusChanged();
    void additionalDriversCreated();

public slots:
    void assignStatusChangedSlot();

private:
    // Called once mFader and mMute are both set, so a page never sees one of them made and the
    // other still waiting.
    void AdditionalDriversMade() override { emit additionalDriversCreated(); }
    void AssignStatusChanged() override { emit assignStatusChanged(); }

    // The destination comes first in the constructor but is the low part of x. Swapping the two
    // addresses the opposite send: from 1 to 2 is 66, from 2 to 1 is 129.
    const int mTo;
    const int mFrom;
    bool mIsToStereoLHS = false;
    bool mIsToStereoRHS = false;
    bool mIsFromStereoLHS = false;
    bool mIsFromStereoRHS = false;
    cZoneChannelBackend* mFromBackend;
};

/// The send of one expander return into one zone ("SM ExpRet Mixer Hub", x = 64 × return +
/// zone), shown as "AEC n" among the zone's crosspoint strips; no meters, colour or group
/// summary. Made by the object graph for every zone and return; GUI thread.
class cZoneExpanderCrossBackend : public cQObjectCppOwned, public cCrosspointBase
{
    Q_OBJECT
    Q_PROPERTY(bool isZoneStereoLHS READ isZoneStereoLHS NOTIFY isStereoLHSChanged)
    Q_PROPERTY(bool isZoneStereoRHS READ isZoneStereoRHS NOTIFY isStereoRHSChanged)
    Q_PROPERTY(bool isZoneExpanderCross READ isZoneExpanderCross CONSTANT)
    Q_PROPERTY(bool isInputChannel READ isOtherKind CONSTANT)
    Q_PROPERTY(bool isZoneChannel READ isOtherKind CONSTANT)
    Q_PROPERTY(bool isZoneInputCross READ isOtherKind CONSTANT)
    Q_PROPERTY(bool isZoneZoneCross READ isOtherKind CONSTANT)
    Q_PROPERTY(bool isGroup READ isOtherKind CONSTANT)
    Q_PROPERTY(int zoneNumber READ zoneNumber CONSTANT)
    Q_PROPERTY(int channelNumber READ zoneNumber CONSTANT)
    Q_PROPERTY(int expanderNumber READ expanderNumber CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* assignSwitchDriver READ assignSwitchDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* faderDriver READ faderDriver NOTIFY additionalDriversCreated)
    Q_PROPERTY(cParamHubBoolDriver* muteSwitchDriver READ muteSwitchDriver NOTIFY additionalDriversCreated)
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(QColor colour READ colour NOTIFY colourChanged)
    Q_PROPERTY(int colourIndex READ colourIndex NOTIFY colourChanged)
    Q_PROPERTY(QObject* meterDriver READ noMeter CONSTANT)
    Q_PROPERTY(QObject* rhsMeterDriver READ noMeter CONSTANT)

public:
    // Closer together than in the other kinds: the mutes at 0x2800 have 0x800 values before the on
    // switches at 0x3000, room for 32 returns of 64 zones. Return 1 in zone 5 gives x = 69 (0x45),
    // so its mute is 0x2845.
    static constexpr sCrosspointParameters kParameters{0x3000, 0x1800, 0x2800};

    /// parent: null for the unit's backend parent.
    cZoneExpanderCrossBackend(cConnectedUnit& unit, int zone, int expanderReturn, QObject* parent = nullptr);
    ~cZoneExpanderCrossBackend() override;

    // cZoneCrosspoint
    QObject* CrosspointObject() override { return this; }
    eKind Kind() const override { return eKind::eExpanderReturn; }
    bool IsActiveWith(int zonesInUse) const override;

    void SetZoneStereoLHS(bool stereo);
    void SetZoneStereoRHS(bool stereo);

    bool isZoneStereoLHS() const { return mIsZoneStereoLHS; }
    bool isZoneStereoRHS() const { return mIsZoneStereoRHS; }
    bool isZoneExpanderCross() const { return true; }
    bool isOtherKind() const { return false; }
    int zoneNumber() const { return mZone; }
    int expanderNumber() const { return mReturn; }
    cParamHubBoolDriver* assignSwitchDriver() const { return AssignDriver(); }
    cParamHubCCDriver* faderDriver() const { return mFader; }
    cParamHubBoolDriver* muteSwitchDriver() const { return mMute; }
    // Returns count from 0 and the label from 1, so return 0 shows as "AEC 1".
    QString name() const { return QStringLiteral("AEC %1").arg(mReturn + 1); }
    QColor colour() const;
    int colourIndex() const { return 0; }
    // Keeps both meter properties present for pages that read them from any kind of strip; they
    // find null here.
    QObject* noMeter() const { return nullptr; }

signals:
    void isStereoLHSChanged();
    void isStereoRHSChanged();
    void nameChanged();
    void colourChanged();
    void assignStatusChanged();
    void additionalDriversCreated();

public slots:
    void assignStatusChangedSlot();

private:
    void AdditionalDriversMade() override { emit additionalDriversCreated(); }
    void AssignStatusChanged() override { emit assignStatusChanged(); }

    const int mZone;
    const int mReturn;
    bool mIsZoneStereoLHS = false;
    bool mIsZoneStereoRHS = false;
};
