#pragma once

#include "Common/IPControllers/IPCtlrContinuousControllerSetting.h"
#include "QtGUIComponents/QObjectCppOwned.h"
#include "SystemManager/Core/AdaptingDrivers.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

class cConnectedUnit;
class cGridSelectionTabsBackend;
class cIPCContinuousControlSettingBackend;
class cIPCUnitManager;

/// The rotary's audio range minimum as a value editor's driver. A child of its backend; GUI thread.
class cSettingBackendAudioRangeMinDriver : public cAdaptingCCDriver
{
    Q_OBJECT

public:
    explicit cSettingBackendAudioRangeMinDriver(cIPCContinuousControlSettingBackend& backend);
    int ReadValue() const override;
    void WriteValue(int value) override;

private:
    cIPCContinuousControlSettingBackend& mBackend;
};

/// The rotary's audio range maximum as a value editor's driver. A child of its backend; GUI thread.
class cSettingBackendAudioRangeMaxDriver : public cAdaptingCCDriver
{
    Q_OBJECT

public:
    explicit cSettingBackendAudioRangeMaxDriver(cIPCContinuousControlSettingBackend& backend);
    int ReadValue() const override;
    void WriteValue(int value) override;

private:
    cIPCContinuousControlSettingBackend& mBackend;
};

/// The editor's model of the setting of the rotary being configured: its function, channels,
/// preset range or room, level range and display options, the popups that choose them, and the
/// hand-over of every change to the unit manager, which stores and sends it and loads it back.
/// Made by its unit manager (QObject parent) and kept until the manager goes; GUI thread.
class cIPCContinuousControlSettingBackend : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(bool active READ active NOTIFY coreChanged)
    Q_PROPERTY(QList<int> availableFunctions READ availableFunctions NOTIFY coreChanged)
    Q_PROPERTY(int ccIndex READ ccIndex NOTIFY coreChanged)
    Q_PROPERTY(int ccLocation READ ccLocation NOTIFY coreChanged)
    Q_PROPERTY(bool usesInputChannel READ usesInputChannel NOTIFY coreChanged)
    Q_PROPERTY(bool usesZoneChannel READ usesZoneChannel NOTIFY coreChanged)
    Q_PROPERTY(bool usesZoneFromChannel READ usesZoneFromChannel NOTIFY coreChanged)
    Q_PROPERTY(bool usesZoneToChannel READ usesZoneToChannel NOTIFY coreChanged)
    Q_PROPERTY(bool usesGroupChannel READ usesGroupChannel NOTIFY coreChanged)
    Q_PROPERTY(bool usesAudioLevels READ usesAudioLevels NOTIFY coreChanged)
    Q_PROPERTY(bool usesSceneRange READ usesSceneRange NOTIFY coreChanged)
    Q_PROPERTY(bool usesRoomIndex READ usesRoomIndex NOTIFY coreChanged)
    Q_PROPERTY(int maxInputChannel READ maxInputChannel NOTIFY coreChanged)
    Q_PROPERTY(int maxZoneChannel READ maxZoneChannel NOTIFY coreChanged)
    Q_PROPERTY(int maxGroupChannel READ maxGroupChannel NOTIFY coreChanged)
    Q_PROPERTY(int maxScene READ maxScene NOTIFY coreChanged)
    Q_PROPERTY(int audioRangeLimitMin READ audioRangeLimitMin NOTIFY coreChanged)
    Q_PROPERTY(int audioRangeLimitMax READ audioRangeLimitMax NOTIFY coreChanged)
    Q_PROPERTY(int functionIndex READ functionIndex WRITE setFunctionIndex NOTIFY functionIndexChanged)
    Q_PROPERTY(int inputChannel READ inputChannel WRITE setInputChannel NOTIFY inputChannelChanged)
    Q_PROPERTY(int zoneChannel READ zoneChannel WRITE setZoneChannel NOTIFY zoneChannelChanged)
    Q_PROPERTY(int zoneFromChannel READ zoneFromChannel WRITE setZoneFromChannel NOTIFY zoneFromChannelChanged)
    Q_PROPERTY(int zoneToChannel READ zoneToChannel WRITE setZoneToChannel NOTIFY zoneToChannelChanged)
    Q_PROPERTY(int groupChannel READ groupChannel WRITE setGroupChannel NOTIFY groupChannelChanged)
    Q_PROPERTY(int sceneIndexLow READ sceneIndexLow WRITE setSceneIndexLow NOTIFY sceneIndexLowChanged)
    Q_PROPERTY(int sceneIndexHigh READ sceneIndexHigh WRITE setSceneIndexHigh NOTIFY sceneIndexHighChanged)
    Q_PROPERTY(int roomIndex READ roomIndex WRITE setRoomIndex NOTIFY roomIndexChanged)
    Q_PROPERTY(bool audioTaper READ audioTaper WRITE setAudioTaper NOTIFY audioTaperChanged)
    Q_PROPERTY(bool minusInfMin READ minusInfMin WRITE setMinusInfMin NOTIFY minusInfMinChanged)
    Q_PROPERTY(int audioRangeMin READ audioRangeMin WRITE setAudioRangeMin NOTIFY audioRangeMinChanged)
    Q_PROPERTY(int audioRangeMax READ audioRangeMax WRITE setAudioRangeMax NOTIFY audioRangeMaxChanged)
    Q_PROPERTY(bool showValuesOnDisplay READ showValuesOnDisplay WRITE setShowValuesOnDisplay NOTIFY
                   showValuesOnDisplayChanged)
    Q_PROPERTY(cAdaptingCCDriver* audioRangeMinDriver READ audioRangeMinDriver CONSTANT)
    Q_PROPERTY(cAdaptingCCDriver* audioRangeMaxDriver READ audioRangeMaxDriver CONSTANT)

public:
    static constexpr int kAudioRangeLimitMin = 0x4500; // -59 dB
    static constexpr int kAudioRangeLimitMax = 0x8A00; // +10 dB
    static constexpr int kMaxGroups = 32;
    static constexpr int kMaxScenes = 100;
    static constexpr int kRooms = 16;
    /// A preset range spans at most this many presets.
    static constexpr int kSceneWindow = 20;

    cIPCContinuousControlSettingBackend(cConnectedUnit& unit, cIPCUnitManager& manager);
    ~cIPCContinuousControlSettingBackend() override;

    bool active() const { return mIndex >= 0; }
    QList<int> availableFunctions() const { return mAvailable; }
    int ccIndex() const { return mIndex; }
    int ccLocation() const { return mLocation; }
    bool usesInputChannel() const { return mUsesInput; }
    bool usesZoneChannel() const { return mUsesZone; }
    bool usesZoneFromChannel() const { return mUsesZoneFrom; }
    bool usesZoneToChannel() const { return mUsesZoneTo; }
    bool usesGroupChannel() const { return mUsesGroup; }
    bool usesAudioLevels() const { return mUsesAudioLevels; }
    bool usesSceneRange() const { return mUsesSceneRange; }
    bool usesRoomIndex() const { return mUsesRoom; }
    int maxInputChannel() const { return mMaxInput; }
    int maxZoneChannel() const { return mMaxZone; }
    int maxGroupChannel() const { return mMaxGroup; }
    int maxScene() const { return mMaxScene; }
    int audioRangeLimitMin() const { return kAudioRangeLimitMin; }
    int audioRangeLimitMax() const { return kAudioRangeLimitMax; }
    int functionIndex() const { return mFunction; }
    int inputChannel() const { return mInput; }
    int zoneChannel() const { return mZone; }
    int zoneFromChannel() const { return mZoneFrom; }
    int zoneToChannel() const { return mZoneTo; }
    int groupChannel() const { return mGroup; }
    int sceneIndexLow() const { return mSceneLow; }
    int sceneIndexHigh() const { return mSceneHigh; }
    int roomIndex() const { return mRoom; }
    bool audioTaper() const { return mAudioTaper; }
    bool minusInfMin() const { return mMinusInfMin; }
    int audioRangeMin() const { return mAudioRangeMin; }
    int audioRangeMax() const { return mAudioRangeMax; }
    bool showValuesOnDisplay() const { return mShowValues; }
    cAdaptingCCDriver* audioRangeMinDriver() const { return mRangeMinDriver; }
    cAdaptingCCDriver* audioRangeMaxDriver() const { return mRangeMaxDriver; }

    void setFunctionIndex(int code);
    void setInputChannel(int channel);
    void setZoneChannel(int channel);
    void setZoneFromChannel(int channel);
    void setZoneToChannel(int channel);
    void setGroupChannel(int channel);
    void setSceneIndexLow(int scene);
    void setSceneIndexHigh(int scene);
    void setRoomIndex(int room);
    void setAudioTaper(bool taper);
    void setMinusInfMin(bool minusInf);
    void setAudioRangeMin(int gain);
    void setAudioRangeMax(int gain);
    void setShowValuesOnDisplay(bool show);

    /// The offered codes of a rotary at location (0: the selection functions, else the levels).
    static QList<int> FunctionsForLocation(int location);
    Q_INVOKABLE QString functionLabelForFunctionType(int type) const;
    /// An input's (0), zone's (1) or group's (2) numbered name, as the popups list it.
    Q_INVOKABLE QString channelLabel(int gridType, int channel) const;
    /// A preset as the pickers show it.
    Q_INVOKABLE QString sceneLabel(int scene) const;
    // New popup models without parent: the QML engine owns them once returned.
    Q_INVOKABLE cGridSelectionTabsBackend* createInputChannelGridSelection();
    Q_INVOKABLE cGridSelectionTabsBackend* createZoneChannelGridSelection(int GridType = 1);
    Q_INVOKABLE cGridSelectionTabsBackend* createZoneFromChannelGridSelection();
    Q_INVOKABLE cGridSelectionTabsBackend* createZoneToChannelGridSelection();
    Q_INVOKABLE cGridSelectionTabsBackend* createGroupChannelGridSelection();
    Q_INVOKABLE cGridSelectionTabsBackend* createSceneLowGridSelection();
    Q_INVOKABLE cGridSelectionTabsBackend* createSceneHighGridSelection();
    Q_INVOKABLE cGridSelectionTabsBackend* createRoomGridSelection();
    Q_INVOKABLE void gridItemChosen(int gridType, int param1, int param2);

    /// Loads the stored setting of rotary index at location and emits every change signal.
    void setFromContinuousControlSetting(int index, int location, const cIPCtlrContinuousControllerSetting& setting);
    /// Back to the inactive state, then every change signal.
    void disable();
    /// The setting the backend describes (what the hand-over stores).
    cIPCtlrContinuousControllerSetting Setting() const;

signals:
    void coreChanged();
    void functionIndexChanged();
    void inputChannelChanged();
    void zoneChannelChanged();
    void zoneFromChannelChanged();
    void zoneToChannelChanged();
    void groupChannelChanged();
    void sceneIndexLowChanged();
    void sceneIndexHighChanged();
    void audioTaperChanged();
    void minusInfMinChanged();
    void audioRangeMinChanged();
    void audioRangeMaxChanged();
    void showValuesOnDisplayChanged();
    void roomIndexChanged();

private:
    void ClearFlagsAndLimits();
    void SetFlagsAndLimits(int code);
    void EmitAll();
    void HandOver();
    /// Stores value in member; false when it was already so. Emits nothing.
    static bool Store(int& member, int value);
    /// The window rule for a new low (or high) scene: true when the other end moved.
    bool PullSceneHigh();
    bool PullSceneLow();
    cGridSelectionTabsBackend* ChannelGrid(const QString& title, int gridType, bool zones, int current);

    cConnectedUnit& mUnit;
    cIPCUnitManager& mManager;
    int mIndex = -1;
    int mLocation = -1;
    int mFunction = 0;
    QList<int> mAvailable;
    bool mUsesInput = false;
    bool mUsesZone = false;
    bool mUsesZoneFrom = false;
    bool mUsesZoneTo = false;
    bool mUsesGroup = false;
    bool mUsesAudioLevels = false;
    bool mUsesSceneRange = false;
    bool mUsesRoom = false;
    int mMaxInput = 0;
    int mMaxZone = 0;
    int mMaxGroup = 0;
    int mMaxScene = 0;
    int mInput = 0;
    int mZone = 0;
    int mZoneFrom = 0;
    int mZoneTo = 0;
    int mGroup = 0;
    int mSceneLow = 0;
    int mSceneHigh = 0;
    int mRoom = 0;
    bool mAudioTaper = false;
    bool mMinusInfMin = false;
    int mAudioRangeMin = 0;
    int mAudioRangeMax = 0;
    bool mShowValues = false;
    cSettingBackendAudioRangeMinDriver* mRangeMinDriver;
    cSettingBackendAudioRangeMaxDriver* mRangeMaxDriver;
};
