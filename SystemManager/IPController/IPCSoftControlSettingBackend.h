#pragma once

#include "Common/SoftControls/SoftControlSetting.h"
#include "QtGUIComponents/QObjectCppOwned.h"
#include "SystemManager/Core/AdaptingDrivers.h"
#include "SystemManager/ExternalControl/ControllerTypes.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

class cConnectedUnit;
class cGridSelectionTabsBackend;
class cIPCSoftControlSettingBackend;
class cIPCUnitManager;

/// The five value editors of a soft-control setting: each adapts one plain value of its backend
/// to the driver interface the panel's value editors bind to. A write that changes the value goes
/// through the backend's own setter (store, signal, one hand-over). QObject child of the backend;
/// GUI thread.
class cSettingBackendValueDriver : public cAdaptingCCDriver
{
    Q_OBJECT

public:
    using tRead = int (cIPCSoftControlSettingBackend::*)() const;
    using tWrite = void (cIPCSoftControlSettingBackend::*)(int);
    cSettingBackendValueDriver(cIPCSoftControlSettingBackend& backend, int minimum, int maximum, tRead read,
                               tWrite write);
    int ReadValue() const override;
    void WriteValue(int value) override;

protected:
    cIPCSoftControlSettingBackend& mBackend;

private:
    tRead mRead;
    tWrite mWrite;
};

class cSettingBackendLevelSensingOnDriver : public cSettingBackendValueDriver
{
    Q_OBJECT
public:
    explicit cSettingBackendLevelSensingOnDriver(cIPCSoftControlSettingBackend& backend);
};

class cSettingBackendLevelSensingOffDriver : public cSettingBackendValueDriver
{
    Q_OBJECT
public:
    explicit cSettingBackendLevelSensingOffDriver(cIPCSoftControlSettingBackend& backend);
};

class cSettingBackendLevelSensingHoldDriver : public cSettingBackendValueDriver
{
    Q_OBJECT
public:
    explicit cSettingBackendLevelSensingHoldDriver(cIPCSoftControlSettingBackend& backend);
};

class cSettingBackendLevelRangeMinDriver : public cSettingBackendValueDriver
{
    Q_OBJECT
public:
    explicit cSettingBackendLevelRangeMinDriver(cIPCSoftControlSettingBackend& backend);
};

class cSettingBackendLevelRangeMaxDriver : public cSettingBackendValueDriver
{
    Q_OBJECT
public:
    explicit cSettingBackendLevelRangeMaxDriver(cIPCSoftControlSettingBackend& backend);
};

/// The editor's model of one key press, key release or LED setting while the user configures it:
/// the setting spread out into QML properties, the functions offered for the surface, the fields
/// the function uses, the couplings between fields and the selection popups. Every change is
/// handed to the unit manager, which rebuilds the setting, stores it and sends it to the unit.
/// Made and deleted (later) by the unit manager; GUI thread.
class cIPCSoftControlSettingBackend : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(bool active READ active NOTIFY coreChanged)
    Q_PROPERTY(QList<int> availableFunctions READ availableFunctions NOTIFY coreChanged)
    Q_PROPERTY(int switchIndex READ switchIndex NOTIFY coreChanged)
    Q_PROPERTY(int switchLocation READ switchLocation NOTIFY coreChanged)
    Q_PROPERTY(bool usesInputChannel READ usesInputChannel NOTIFY coreChanged)
    Q_PROPERTY(bool usesZoneChannel READ usesZoneChannel NOTIFY coreChanged)
    Q_PROPERTY(bool usesZoneFromChannel READ usesZoneFromChannel NOTIFY coreChanged)
    Q_PROPERTY(bool usesZoneToChannel READ usesZoneToChannel NOTIFY coreChanged)
    Q_PROPERTY(bool usesGroupChannel READ usesGroupChannel NOTIFY coreChanged)
    Q_PROPERTY(bool usesMIDI READ usesMIDI NOTIFY coreChanged)
    Q_PROPERTY(bool usesLayer READ usesLayer NOTIFY coreChanged)
    Q_PROPERTY(bool usesScene READ usesScene NOTIFY coreChanged)
    Q_PROPERTY(bool usesSceneRange READ usesSceneRange NOTIFY coreChanged)
    Q_PROPERTY(bool usesInvertMute READ usesInvertMute NOTIFY coreChanged)
    Q_PROPERTY(bool usesAudioPlayer READ usesAudioPlayer NOTIFY coreChanged)
    Q_PROPERTY(bool usesLevelSensing READ usesLevelSensing NOTIFY coreChanged)
    Q_PROPERTY(bool usesMuteType READ usesMuteType NOTIFY coreChanged)
    Q_PROPERTY(bool usesLevelRangeMin READ usesLevelRangeMin NOTIFY coreChanged)
    Q_PROPERTY(bool usesLevelRangeMax READ usesLevelRangeMax NOTIFY coreChanged)
    Q_PROPERTY(bool usesMinusInfMin READ usesMinusInfMin NOTIFY coreChanged)
    Q_PROPERTY(bool usesPagingZones READ usesPagingZones NOTIFY coreChanged)
    Q_PROPERTY(bool usesLEDColourChoice READ usesLEDColourChoice WRITE setUsesLEDColourChoice NOTIFY coreChanged)
    Q_PROPERTY(bool usesIPSetup READ usesIPSetup WRITE setUsesIPSetup NOTIFY coreChanged)
    Q_PROPERTY(bool usesRoomDivider READ usesRoomDivider WRITE setUsesRoomDivider NOTIFY coreChanged)
    Q_PROPERTY(bool usesRoomIndex READ usesRoomIndex WRITE setUsesRoomIndex NOTIFY coreChanged)
    Q_PROPERTY(bool usesSourceNumber READ usesSourceNumber WRITE setUsesSourceNumber NOTIFY coreChanged)
    Q_PROPERTY(int maxInputChannel READ maxInputChannel NOTIFY coreChanged)
    Q_PROPERTY(int maxZoneChannel READ maxZoneChannel NOTIFY coreChanged)
    Q_PROPERTY(int maxGroupChannel READ maxGroupChannel NOTIFY coreChanged)
    Q_PROPERTY(int maxLayer READ maxLayer NOTIFY coreChanged)
    Q_PROPERTY(int maxScene READ maxScene NOTIFY coreChanged)
    Q_PROPERTY(int levelSensingLimitMin READ levelSensingLimitMin NOTIFY coreChanged)
    Q_PROPERTY(int levelSensingLimitMax READ levelSensingLimitMax NOTIFY coreChanged)
    Q_PROPERTY(bool isPress READ isPress NOTIFY coreChanged)
    Q_PROPERTY(bool isRelease READ isRelease NOTIFY coreChanged)
    Q_PROPERTY(bool isLED READ isLED NOTIFY coreChanged)
    Q_PROPERTY(bool showOnlyPress READ showOnlyPress NOTIFY functionIndexChanged)
    Q_PROPERTY(int functionIndex READ functionIndex WRITE setFunctionIndex NOTIFY functionIndexChanged)
    Q_PROPERTY(int inputChannel READ inputChannel WRITE setInputChannel NOTIFY inputChannelChanged)
    Q_PROPERTY(int zoneChannel READ zoneChannel WRITE setZoneChannel NOTIFY zoneChannelChanged)
    Q_PROPERTY(int zoneFromChannel READ zoneFromChannel WRITE setZoneFromChannel NOTIFY zoneFromChannelChanged)
    Q_PROPERTY(int zoneToChannel READ zoneToChannel WRITE setZoneToChannel NOTIFY zoneToChannelChanged)
    Q_PROPERTY(int groupChannel READ groupChannel WRITE setGroupChannel NOTIFY groupChannelChanged)
    Q_PROPERTY(QList<int> midi READ midi WRITE setMidi NOTIFY midiChanged)
    Q_PROPERTY(int layerIndex READ layerIndex WRITE setLayerIndex NOTIFY layerIndexChanged)
    Q_PROPERTY(int sceneIndex READ sceneIndex WRITE setSceneIndex NOTIFY sceneIndexChanged)
    Q_PROPERTY(int audioTrackIndex READ audioTrackIndex WRITE setAudioTrackIndex NOTIFY audioTrackIndexChanged)
    /// A cPlayback::eChannel value: 2 mono left, 3 mono right, 4 stereo.
    Q_PROPERTY(int audioTrackMode READ audioTrackMode WRITE setAudioTrackMode NOTIFY audioTrackModeChanged)
    Q_PROPERTY(bool invertMute READ invertMute WRITE setInvertMute NOTIFY invertMuteChanged)
    Q_PROPERTY(int muteType READ muteType WRITE setMuteType NOTIFY muteTypeChanged)
    Q_PROPERTY(int levelSensingMeter READ levelSensingMeter WRITE setLevelSensingMeter NOTIFY levelSensingMeterChanged)
    Q_PROPERTY(int levelSensingOn READ levelSensingOn WRITE setLevelSensingOn NOTIFY levelSensingOnChanged)
    Q_PROPERTY(int levelSensingOff READ levelSensingOff WRITE setLevelSensingOff NOTIFY levelSensingOffChanged)
    Q_PROPERTY(int levelSensingHold READ levelSensingHold WRITE setLevelSensingHold NOTIFY levelSensingHoldChanged)
    Q_PROPERTY(bool pressSetsLED READ pressSetsLED WRITE setPressSetsLED NOTIFY pressSetsLEDChanged)
    Q_PROPERTY(bool minusInfMin READ minusInfMin WRITE setMinusInfMin NOTIFY minusInfMinChanged)
    Q_PROPERTY(int levelRangeMin READ levelRangeMin WRITE setLevelRangeMin NOTIFY levelRangeMinChanged)
    Q_PROPERTY(int levelRangeMax READ levelRangeMax WRITE setLevelRangeMax NOTIFY levelRangeMaxChanged)
    Q_PROPERTY(int rgbColour READ rgbColour WRITE setRgbColour NOTIFY rgbColourChanged)
    Q_PROPERTY(QString customIPAddress READ customIPAddress WRITE setCustomIPAddress NOTIFY customIPAddressChanged)
    Q_PROPERTY(
        int customIPPortNumber READ customIPPortNumber WRITE setCustomIPPortNumber NOTIFY customIPPortNumberChanged)
    Q_PROPERTY(int customIPSendType READ customIPSendType WRITE setCustomIPSendType NOTIFY customIPSendTypeChanged)
    Q_PROPERTY(int sceneIndexLow READ sceneIndexLow WRITE setSceneIndexLow NOTIFY sceneIndexLowChanged)
    Q_PROPERTY(int sceneIndexHigh READ sceneIndexHigh WRITE setSceneIndexHigh NOTIFY sceneIndexHighChanged)
    Q_PROPERTY(int roomIndex READ roomIndex WRITE setRoomIndex NOTIFY roomIndexChanged)
    Q_PROPERTY(int roomIndexLow READ roomIndexLow WRITE setRoomIndexLow NOTIFY roomIndexLowChanged)
    Q_PROPERTY(int roomIndexHigh READ roomIndexHigh WRITE setRoomIndexHigh NOTIFY roomIndexHighChanged)
    Q_PROPERTY(int dividedSceneIndex READ dividedSceneIndex WRITE setDividedSceneIndex NOTIFY dividedSceneIndexChanged)
    Q_PROPERTY(
        int combinedSceneIndex READ combinedSceneIndex WRITE setCombinedSceneIndex NOTIFY combinedSceneIndexChanged)
    Q_PROPERTY(bool latching READ latching WRITE setLatching NOTIFY latchingChanged)
    Q_PROPERTY(bool invertDivider READ invertDivider WRITE setInvertDivider NOTIFY invertDividerChanged)
    Q_PROPERTY(int sourceNumber READ sourceNumber WRITE setSourceNumber NOTIFY sourceNumberChanged)
    Q_PROPERTY(QString pagingZonesLabel READ pagingZonesLabel NOTIFY pagingZonesLabelChanged)
    Q_PROPERTY(QString sourceNumberLabel READ sourceNumberLabel NOTIFY sourceNumberLabelChanged)
    /// The most bytes the unit keeps for the function's string: 50 for an IP Control message, 49
    /// for an External Control string (the unit's switch drops a longer one and sends nothing).
    Q_PROPERTY(int stringByteLimit READ stringByteLimit NOTIFY coreChanged)
    Q_PROPERTY(cAdaptingCCDriver* levelSensingOnDriver READ levelSensingOnDriver CONSTANT)
    Q_PROPERTY(cAdaptingCCDriver* levelSensingOffDriver READ levelSensingOffDriver CONSTANT)
    Q_PROPERTY(cAdaptingCCDriver* levelSensingHoldDriver READ levelSensingHoldDriver CONSTANT)
    Q_PROPERTY(cAdaptingCCDriver* levelRangeMinDriver READ levelRangeMinDriver CONSTANT)
    Q_PROPERTY(cAdaptingCCDriver* levelRangeMaxDriver READ levelRangeMaxDriver CONSTANT)

public:
    enum eSoftControlType
    {
        kPress = 0,
        kRelease = 1,
        kLED = 2,
    };
    Q_ENUM(eSoftControlType)
    using eControllerType = nSystemManagerControllers::eControllerType;

    static constexpr int kLevelSensingLimitMin = 0x4200; // -62 dB
    static constexpr int kLevelSensingLimitMax = 0x9200; // +18 dB
    static constexpr int kLevelRangeMinimum = 0x4400;    // -60 dB
    static constexpr int kLevelRangeMaximum = 0x8A00;    // +10 dB
    /// The record keeps the level-sensing thresholds relative to +18 dB.
    static constexpr int kLevelSensingRecordOffset = 0x9200;
    static constexpr int kNoScene = 0xFFFF;
    static constexpr int kRooms = 16;
    static constexpr int kGroups = 32;
    static constexpr int kScenes = 100;
    /// A zone or input meter above this one is a zone meter.
    static constexpr int kLastInputMeter = 8;
    static constexpr int kPresetWindow = 20;
    static constexpr int kExternalControlStringLimit = 49;
    static constexpr int kIPControlStringLimit = 50;

    /// The grid types of the popups, passed back with the choice.
    enum eGridType
    {
        kGridInput = 0,
        kGridZone = 1,
        kGridGroup = 2,
        kGridScene = 3,
        kGridSceneLow = 4,
        kGridSceneHigh = 5,
        kGridPagingZones = 5,
        kGridDividedScene = 6,
        kGridCombinedScene = 7,
        kGridZoneFrom = 8,
        kGridZoneTo = 9,
        kGridTrack = 10,
        kGridRoom = 11,
        kGridRoomHigh = 12,
        kGridRoomLow = 13,
        kGridSource = 14,
    };

    /// An inactive backend; both references are borrowed and outlive it. The unit manager makes
    /// its backends its Qt children.
    cIPCSoftControlSettingBackend(cConnectedUnit& unit, cIPCUnitManager& manager, QObject* parent = nullptr);
    ~cIPCSoftControlSettingBackend() override;

    void setFromSoftControlSetting(eControllerType type, int switchIndex, int switchLocation, eSoftControlType kind,
                                   const cSoftControlSetting& setting, bool pressSetsLED);
    void disable();

    /// The offered function codes of a surface and kind, before the playback rule; the level
    /// sensing LED has none of its own (empty).
    static QList<int> OfferedFunctions(eControllerType type, eSoftControlType kind);
    /// Writes the low byte of at most kStringSize entries into bytes (kStringSize bytes); a longer
    /// list is cut and reported. Returns the count written.
    static UBYTE ExtractMIDI(const QList<int>& list, unsigned char* bytes);
    /// Clears the 64 flags of a paging record and copies the list's flags into the first of them.
    void ApplyPagingZonesToSimpleArray(bool* zones) const;
    void ResetPagingZones();
    /// Resets the list and takes the first unit-mix-count flags of a record's 64.
    void SetPagingZones(const bool* zones);
    /// The label of a set of paging zones: from 64 flags when zones is given, else from list.
    static QString PagingZonesLabel(const bool* zones, const QList<bool>* list);
    QList<bool> PagingZones() const { return mPagingZones; }
    eSoftControlType Kind() const { return mKind; }

    Q_INVOKABLE QString functionLabelForFunctionType(int type) const;

    // The texts of the panel's rows for a value of the setting.
    /// An input's (kGridInput), zone's (kGridZone) or group's (kGridGroup) numbered name; with
    /// sides, a stereo input's name ends in " Left" or " Right".
    Q_INVOKABLE QString channelLabel(int gridType, int channel, bool sides = false) const;
    /// A preset as the pickers show it; "None" for no preset.
    Q_INVOKABLE QString sceneLabel(int scene) const;
    /// "(No tracks available)" without tracks, else the track's name (empty when not listed).
    Q_INVOKABLE QString trackLabel(int track) const;
    /// The 64-input unit's warning for a playback mode that split mono does not allow; else empty.
    Q_INVOKABLE QString playbackWarning(int mode) const;
    /// The full name of a source of the function's zone, or "n: <invalid room>" without one.
    Q_INVOKABLE QString sourceLabel(int source) const;
    /// The numbered name of a channel of unit (see channelLabel); shared with the rotary backend.
    static QString ChannelLabel(const cConnectedUnit& unit, int gridType, int channel, bool sides);

    // The popups (the QML engine owns what they return) and their answers.
    Q_INVOKABLE cGridSelectionTabsBackend* createInputChannelGridSelection(bool IncludeRHS = false);
    Q_INVOKABLE cGridSelectionTabsBackend* createZoneChannelGridSelection(int GridType = kGridZone);
    Q_INVOKABLE cGridSelectionTabsBackend* createZoneFromChannelGridSelection();
    Q_INVOKABLE cGridSelectionTabsBackend* createZoneToChannelGridSelection();
    Q_INVOKABLE cGridSelectionTabsBackend* createGroupChannelGridSelection();
    Q_INVOKABLE cGridSelectionTabsBackend* createTrackGridSelection();
    Q_INVOKABLE cGridSelectionTabsBackend* createSceneGridSelection();
    Q_INVOKABLE cGridSelectionTabsBackend* createSceneLowGridSelection();
    Q_INVOKABLE cGridSelectionTabsBackend* createSceneHighGridSelection();
    Q_INVOKABLE cGridSelectionTabsBackend* createDividedSceneGridSelection();
    Q_INVOKABLE cGridSelectionTabsBackend* createCombinedSceneGridSelection();
    Q_INVOKABLE cGridSelectionTabsBackend* createPagingZonesGridSelection();
    Q_INVOKABLE cGridSelectionTabsBackend* createRoomGridSelection();
    Q_INVOKABLE cGridSelectionTabsBackend* createRoomHighGridSelection();
    Q_INVOKABLE cGridSelectionTabsBackend* createRoomLowGridSelection();
    Q_INVOKABLE cGridSelectionTabsBackend* createSourceGridSelection();
    Q_INVOKABLE bool zoneOrRoomHasValidSources() const;
    Q_INVOKABLE void gridItemChosen(int gridType, int param1, int param2);
    Q_INVOKABLE void gridItemsChosen(int gridType, QList<int> params);

    bool active() const { return mSwitchIndex >= 0; }
    QList<int> availableFunctions() const { return mOffered; }
    int switchIndex() const { return mSwitchIndex; }
    int switchLocation() const { return mSwitchLocation; }
    bool usesInputChannel() const { return mUses.mInput; }
    bool usesZoneChannel() const { return mUses.mZone; }
    bool usesZoneFromChannel() const { return mUses.mZoneFrom; }
    bool usesZoneToChannel() const { return mUses.mZoneTo; }
    bool usesGroupChannel() const { return mUses.mGroup; }
    bool usesMIDI() const { return mUses.mMIDI; }
    bool usesLayer() const { return mUses.mLayer; }
    bool usesScene() const { return mUses.mScene; }
    bool usesSceneRange() const { return mUses.mSceneRange; }
    bool usesInvertMute() const { return mUses.mInvertMute; }
    bool usesAudioPlayer() const { return mUses.mAudioPlayer; }
    bool usesLevelSensing() const { return mUses.mLevelSensing; }
    bool usesMuteType() const { return mUses.mMuteType; }
    bool usesLevelRangeMin() const { return mUses.mRangeMin; }
    bool usesLevelRangeMax() const { return mUses.mRangeMax; }
    bool usesMinusInfMin() const { return mUses.mMinusInf; }
    bool usesPagingZones() const { return mUses.mPaging; }
    bool usesLEDColourChoice() const { return mUses.mLEDColour; }
    bool usesIPSetup() const { return mUses.mIPSetup; }
    bool usesRoomDivider() const { return mUses.mRoomDivider; }
    bool usesRoomIndex() const { return mUses.mRoomIndex; }
    bool usesSourceNumber() const { return mUses.mSourceNumber; }
    void setUsesLEDColourChoice(bool uses) { SetFlag(mUses.mLEDColour, uses); }
    void setUsesIPSetup(bool uses) { SetFlag(mUses.mIPSetup, uses); }
    void setUsesRoomDivider(bool uses) { SetFlag(mUses.mRoomDivider, uses); }
    void setUsesRoomIndex(bool uses) { SetFlag(mUses.mRoomIndex, uses); }
    void setUsesSourceNumber(bool uses) { SetFlag(mUses.mSourceNumber, uses); }
    int maxInputChannel() const { return mLimits.mInput; }
    int maxZoneChannel() const { return mLimits.mZone; }
    int maxGroupChannel() const { return mLimits.mGroup; }
    int maxLayer() const { return mLimits.mLayer; }
    int maxScene() const { return mLimits.mScene; }
    int levelSensingLimitMin() const { return kLevelSensingLimitMin; }
    int levelSensingLimitMax() const { return kLevelSensingLimitMax; }
    bool isPress() const { return mKind == kPress; }
    bool isRelease() const { return mKind == kRelease; }
    bool isLED() const { return mKind == kLED; }
    bool showOnlyPress() const { return mFunction == cSoftControlSetting::PAGING; }

    int functionIndex() const { return mFunction; }
    void setFunctionIndex(int code);
    // The values the panel edits one at a time: each setter is a row of the field table
    // (kFieldTable), which says what a change signals, how it reaches the unit and what it pulls.
    int inputChannel() const { return mV.mInput; }
    void setInputChannel(int value) { Set(kInputChannelField, value); }
    int zoneChannel() const { return mV.mZone; }
    void setZoneChannel(int value) { Set(kZoneChannelField, value); }
    int zoneFromChannel() const { return mV.mZoneFrom; }
    void setZoneFromChannel(int value) { Set(kZoneFromChannelField, value); }
    int zoneToChannel() const { return mV.mZoneTo; }
    void setZoneToChannel(int value) { Set(kZoneToChannelField, value); }
    int groupChannel() const { return mV.mGroup; }
    void setGroupChannel(int value) { Set(kGroupChannelField, value); }
    QList<int> midi() const { return mV.mMIDI; }
    void setMidi(const QList<int>& list) { Set(kMIDIField, list); }
    int layerIndex() const { return mV.mLayer; }
    void setLayerIndex(int value) { Set(kLayerIndexField, value); }
    int sceneIndex() const { return mV.mScene; }
    void setSceneIndex(int value) { Set(kSceneIndexField, value); }
    int audioTrackIndex() const { return mV.mTrack; }
    void setAudioTrackIndex(int value) { Set(kAudioTrackIndexField, value); }
    int audioTrackMode() const { return mV.mTrackMode; }
    void setAudioTrackMode(int value) { Set(kAudioTrackModeField, value); }
    bool invertMute() const { return mV.mInvertMute; }
    void setInvertMute(bool value) { Set(kInvertMuteField, value); }
    int muteType() const { return mV.mMuteType; }
    void setMuteType(int value) { Set(kMuteTypeField, value); }
    int levelSensingMeter() const { return mV.mMeter; }
    void setLevelSensingMeter(int value) { Set(kLevelSensingMeterField, value); }
    int levelSensingOn() const { return mV.mOn; }
    void setLevelSensingOn(int value) { Set(kLevelSensingOnField, value); }
    int levelSensingOff() const { return mV.mOff; }
    void setLevelSensingOff(int value) { Set(kLevelSensingOffField, value); }
    int levelSensingHold() const { return mV.mHold; }
    void setLevelSensingHold(int value) { Set(kLevelSensingHoldField, value); }
    /// Compared as a float, stored truncated.
    void SetLevelSensingHoldValue(double value);
    bool pressSetsLED() const { return mV.mPressSetsLED; }
    void setPressSetsLED(bool value) { Set(kPressSetsLEDField, value); }
    bool minusInfMin() const { return mV.mMinusInf; }
    void setMinusInfMin(bool value) { Set(kMinusInfMinField, value); }
    int levelRangeMin() const { return mV.mRangeMin; }
    void setLevelRangeMin(int value) { Set(kLevelRangeMinField, value); }
    int levelRangeMax() const { return mV.mRangeMax; }
    void setLevelRangeMax(int value) { Set(kLevelRangeMaxField, value); }
    int rgbColour() const { return mV.mRGB; }
    void setRgbColour(int value) { Set(kRGBColourField, value); }
    QString customIPAddress() const { return mV.mAddress; }
    void setCustomIPAddress(const QString& value) { Set(kCustomIPAddressField, value); }
    int customIPPortNumber() const { return mV.mPort; }
    void setCustomIPPortNumber(int value) { Set(kCustomIPPortNumberField, value); }
    int customIPSendType() const { return mV.mSendType; }
    void setCustomIPSendType(int value) { Set(kCustomIPSendTypeField, value); }
    int sceneIndexLow() const { return mV.mSceneLow; }
    void setSceneIndexLow(int value) { Set(kSceneIndexLowField, value); }
    int sceneIndexHigh() const { return mV.mSceneHigh; }
    void setSceneIndexHigh(int value) { Set(kSceneIndexHighField, value); }
    int roomIndex() const { return mV.mRoom; }
    void setRoomIndex(int value) { Set(kRoomIndexField, value); }
    int roomIndexLow() const { return mV.mRoomLow; }
    void setRoomIndexLow(int value) { Set(kRoomIndexLowField, value); }
    int roomIndexHigh() const { return mV.mRoomHigh; }
    void setRoomIndexHigh(int value) { Set(kRoomIndexHighField, value); }
    int dividedSceneIndex() const { return mV.mDivided; }
    void setDividedSceneIndex(int value) { Set(kDividedSceneIndexField, value); }
    int combinedSceneIndex() const { return mV.mCombined; }
    void setCombinedSceneIndex(int value) { Set(kCombinedSceneIndexField, value); }
    bool latching() const { return mV.mLatching; }
    void setLatching(bool value) { Set(kLatchingField, value); }
    bool invertDivider() const { return mV.mInvertDivider; }
    void setInvertDivider(bool value) { Set(kInvertDividerField, value); }
    int sourceNumber() const { return mV.mSource; }
    void setSourceNumber(int value) { Set(kSourceNumberField, value); }
    QString pagingZonesLabel() const { return PagingZonesLabel(nullptr, &mPagingZones); }
    QString sourceNumberLabel() const;
    int stringByteLimit() const { return mUses.mIPSetup ? kIPControlStringLimit : kExternalControlStringLimit; }

    cAdaptingCCDriver* levelSensingOnDriver() const { return mOnDriver; }
    cAdaptingCCDriver* levelSensingOffDriver() const { return mOffDriver; }
    cAdaptingCCDriver* levelSensingHoldDriver() const { return mHoldDriver; }
    cAdaptingCCDriver* levelRangeMinDriver() const { return mRangeMinDriver; }
    cAdaptingCCDriver* levelRangeMaxDriver() const { return mRangeMaxDriver; }

signals:
    void coreChanged();
    void functionIndexChanged();
    void inputChannelChanged();
    void zoneChannelChanged();
    void zoneFromChannelChanged();
    void zoneToChannelChanged();
    void groupChannelChanged();
    void midiChanged();
    void layerIndexChanged();
    void sceneIndexChanged();
    void invertMuteChanged();
    void audioTrackIndexChanged();
    void audioTrackModeChanged();
    void levelSensingOnChanged();
    void levelSensingOffChanged();
    void levelSensingHoldChanged();
    void levelSensingMeterChanged();
    void pressSetsLEDChanged();
    void muteTypeChanged();
    void minusInfMinChanged();
    void levelRangeMinChanged();
    void levelRangeMaxChanged();
    void sceneIndexLowChanged();
    void sceneIndexHighChanged();
    void pagingZonesLabelChanged();
    void rgbColourChanged();
    void customIPAddressChanged();
    void customIPPortNumberChanged();
    void customIPSendTypeChanged();
    void roomIndexChanged();
    void roomIndexLowChanged();
    void roomIndexHighChanged();
    void dividedSceneIndexChanged();
    void combinedSceneIndexChanged();
    void latchingChanged();
    void invertDividerChanged();
    void sourceNumberChanged();
    void sourceNumberLabelChanged();

private:
    struct sUses
    {
        bool mInput = false, mZone = false, mZoneFrom = false, mZoneTo = false, mGroup = false, mMIDI = false,
             mLayer = false, mScene = false, mSceneRange = false, mInvertMute = false, mMuteType = false,
             mAudioPlayer = false, mLevelSensing = false, mRangeMin = false, mRangeMax = false, mMinusInf = false,
             mPaging = false, mLEDColour = false, mIPSetup = false, mRoomDivider = false, mRoomIndex = false,
             mSourceNumber = false;
    };
    struct sLimits
    {
        int mInput = 0, mZone = 0, mGroup = 0, mLayer = 0, mScene = 0;
    };
    /// The values with their defaults.
    struct sValues
    {
        int mInput = 0, mZone = 0, mZoneFrom = 0, mZoneTo = 0, mGroup = 0;
        QList<int> mMIDI;
        int mLayer = 0, mScene = 0, mTrack = 0, mTrackMode = cSoftControlSetting::kPlaybackStereo;
        bool mInvertMute = false;
        int mMuteType = 0;
        int mMeter = 1, mOn = kLevelSensingLimitMax, mOff = kLevelSensingLimitMin, mHold = 0;
        bool mPressSetsLED = false, mMinusInf = false;
        int mRangeMin = 0, mRangeMax = 0, mRGB = 0;
        QString mAddress;
        int mPort = 0, mSendType = 0, mSceneLow = 0, mSceneHigh = 0, mRoom = 0, mRoomLow = 0, mRoomHigh = kRooms - 1,
            mDivided = kNoScene, mCombined = kNoScene;
        bool mLatching = false, mInvertDivider = false;
        int mSource = 0;
    };

    /// The values the panel edits one at a time, one row each in kFieldTable, in the order EmitAll
    /// signals them.
    enum eField
    {
        kInputChannelField,
        kZoneChannelField,
        kZoneFromChannelField,
        kZoneToChannelField,
        kGroupChannelField,
        kMIDIField,
        kLayerIndexField,
        kSceneIndexField,
        kInvertMuteField,
        kAudioTrackIndexField,
        kAudioTrackModeField,
        kLevelSensingOnField,
        kLevelSensingOffField,
        kLevelSensingHoldField,
        kLevelSensingMeterField,
        kPressSetsLEDField,
        kMuteTypeField,
        kMinusInfMinField,
        kLevelRangeMinField,
        kLevelRangeMaxField,
        kSceneIndexLowField,
        kSceneIndexHighField,
        kRGBColourField,
        kCustomIPAddressField,
        kCustomIPPortNumberField,
        kCustomIPSendTypeField,
        kRoomIndexField,
        kRoomIndexLowField,
        kRoomIndexHighField,
        kDividedSceneIndexField,
        kCombinedSceneIndexField,
        kLatchingField,
        kInvertDividerField,
        kSourceNumberField,
        kFields,
    };
    /// How a change of a field reaches the unit manager (the hand-over).
    enum eHandOver
    {
        kHandOverAfterSignal,
        /// The stored setting first, then the signal (the colour).
        kHandOverBeforeSignal,
        /// Only a coupling made needs storing: the LED keeps its setting when it is let go.
        kHandOverWhenTrue,
        /// Stored and signalled only: the IP set-up reaches the unit with the message bytes,
        /// which the panel writes last.
        kNoHandOver,
        /// Stored, signalled and handed over also when equal: the write that carries the set-up.
        kAlwaysHandOver,
    };
    /// What else a change of a field does.
    enum eCoupling
    {
        kNoCoupling,
        /// An input meter (8 or less) reads an input channel, a zone meter a zone channel.
        kMeterPicksChannel,
        /// A preset range spans at most kPresetWindow presets: the other end follows.
        kSceneWindowFromLow,
        kSceneWindowFromHigh,
        /// The first room is at most 14 and below the second; the second at least 1.
        kRoomLowBelowHigh,
        kRoomHighAboveLow,
    };
    using tSelf = cIPCSoftControlSettingBackend;
    struct sField;
    static const sField kFieldTable[kFields];
    /// A field's setter: stores the value when it differs (MIDI: always), emits its signals and
    /// hands it over, with the couplings, as its row says.
    void Set(eField field, int value);
    void Set(eField field, bool value);
    void Set(eField field, const QString& value);
    void Set(eField field, const QList<int>& value);
    template <typename T>
    void SetField(const sField& row, T value);
    /// The other values a change of a field pulls along (the preset window, the room pair).
    void Couple(const sField& row);
    void SetFlag(bool& flag, bool value);
    /// Usage flags and limits of the current code (the level sensing channel from the meter).
    void SetUsage();
    void LoadValues(const cSoftControlSetting& setting);
    /// The parameters of the current code after a change of function.
    void ResetValuesOfFunction();
    void EmitAll();
    void HandOver();
    bool ZoneIsStereoLeft(int zone) const;
    /// The zone whose sources a source choice lists; -1 without one.
    int SourceZone() const;
    cGridSelectionTabsBackend* ZonesPopup(int gridType, const QString& title, int highlighted, bool paging);
    cGridSelectionTabsBackend* ScenePopup(const QString& title, int gridType, int current, bool none);
    cGridSelectionTabsBackend* RoomPopup(int gridType, int lowest, int highest, int current);

    cConnectedUnit& mUnit;
    cIPCUnitManager& mManager;
    eControllerType mType = nSystemManagerControllers::RQ_C_TYPE;
    eSoftControlType mKind = kPress;
    int mSwitchIndex = -1;
    int mSwitchLocation = -1;
    int mFunction = cSoftControlSetting::UNUSED;
    QList<int> mOffered;
    sUses mUses;
    sLimits mLimits;
    sValues mV;
    QList<bool> mPagingZones;
    cSettingBackendValueDriver* mOnDriver;
    cSettingBackendValueDriver* mOffDriver;
    cSettingBackendValueDriver* mHoldDriver;
    cSettingBackendValueDriver* mRangeMinDriver;
    cSettingBackendValueDriver* mRangeMaxDriver;
};
