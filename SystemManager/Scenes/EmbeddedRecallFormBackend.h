#pragma once

#include "QtGUIComponents/QObjectCppOwned.h"
#include "QtGUIComponents/QmlObjectListModel.h"
#include "QtGUIComponents/VNNetDrivers/VNCCFormat.h"
#include "SystemManager/Scenes/EmbeddedRecall.h"
#include "UnitFirmware/Core/IPControllers/MainframeSceneHeaderGetter.h"
#include "VNNet/QT/DottedIPAddressCheck.h"
#include "VNNet/QT/UnitFinder.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <atomic>
#include <memory>

class cConnectedUnit;
class cEmbeddedRecallFormBackend;
class cQtSignalSlotContinuousControllerDriver;

/// The popup's name for the connected unit, and for a typed address.
const QString& LOCAL_UNIT_ALIAS();
const QString& CUSTOM_IP_ALIAS();

using tSceneCopy = std::shared_ptr<const cScene>;
Q_DECLARE_METATYPE(tSceneCopy)

/// One entry of the popup's unit list. Child of the form backend; GUI thread.
class cUnitInfo : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name CONSTANT)

public:
    cUnitInfo(const sUnit& unit, QObject* parent);
    QString name() const { return mUnit.mName; }
    const sUnit& Unit() const { return mUnit; }

private:
    sUnit mUnit;
};

/// One row of the popup's recall list. Child of the form backend; GUI thread.
class cEmbeddedRecallInfo : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(QString unitName READ unitName WRITE setUnitName NOTIFY changed)
    Q_PROPERTY(QString sceneName READ sceneName WRITE setSceneName NOTIFY changed)
    /// 1/256 s.
    Q_PROPERTY(int delayTime READ delayTime WRITE setDelayTime NOTIFY changed)
    /// The delay as minutes and seconds, in the delay control's format.
    Q_PROPERTY(QString delayText READ delayText NOTIFY changed)

public:
    explicit cEmbeddedRecallInfo(QObject* parent);
    QString unitName() const { return mUnitName; }
    QString sceneName() const { return mSceneName; }
    int delayTime() const { return mDelayTime; }
    QString delayText() const;
    void setUnitName(const QString& name);
    void setSceneName(const QString& name);
    void setDelayTime(int delay);

signals:
    void changed();

private:
    QString mUnitName;
    QString mSceneName;
    int mDelayTime = 0;
};

/// The delay of a recall, 1/256 s, as minutes and seconds ("1m 05.0s").
class cEmbeddedRecallDelayFormat : public cVNCCFormat
{
    Q_OBJECT

public:
    explicit cEmbeddedRecallDelayFormat(QObject* parent = nullptr);
    cValueUnitStrings InterpretValue(UWORD Value, double Exponent) const override;
    int Step() const override { return 256; }
    static QString Text(int delay);
};

/// The target unit's preset headers, for the name of the chosen target preset. Owned by the
/// form backend, made and deleted under the poll lock; Syscall thread.
class cEmbeddedPatchRecallSceneHeaderGetter : public cMainframeSceneHeaderGetter
{
public:
    static constexpr const char* kName = "Embedded Recall Scene Name Getter";
    cEmbeddedPatchRecallSceneHeaderGetter(const char* name, const char* unitPrefix, cEmbeddedRecallFormBackend& owner);
    ~cEmbeddedPatchRecallSceneHeaderGetter() override;

protected:
    void SceneHeaderRxed(UWORD scene) override;

private:
    cEmbeddedRecallFormBackend& mOwner;
};

/// "cEmbeddedPatchRecallForm": the backend of the Presets screen's embedded recall popup. Lists
/// the host preset's recalls, offers the target units (this unit, a typed address, the units of
/// this family the finder sees), the target preset and delay, checks a new recall for loops on a
/// thread of its own and stores or removes recalls through the naming intermediate. Made and
/// owned by the scene manager backend; GUI thread. The intermediate and the header getter are
/// made and deleted under the poll lock and hand their results over by queued signals.
class cEmbeddedRecallFormBackend : public cQObjectCppOwned, private cEmbeddedRecallSceneReceiver
{
    Q_OBJECT
    Q_PROPERTY(cQmlObjectListModelBase* embeddedRecalls READ embeddedRecalls CONSTANT)
    Q_PROPERTY(cQmlObjectListModelBase* units READ units CONSTANT)
    Q_PROPERTY(QStringList unitNames READ unitNames NOTIFY unitNamesChanged)
    Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(
        QString selectedSceneName READ selectedSceneName WRITE setSelectedSceneName NOTIFY selectedSceneNameChanged)
    Q_PROPERTY(QObject* delayControlDriver READ delayControlDriver CONSTANT)
    Q_PROPERTY(QObject* sceneNumberDriver READ sceneNumberDriver CONSTANT)
    Q_PROPERTY(QString customIpAddress READ customIpAddress WRITE setCustomIpAddress NOTIFY customIpAddressChanged)
    /// A loop search or its address test is under way: Add waits for it.
    Q_PROPERTY(bool loopSearchRunning READ loopSearchRunning NOTIFY loopSearchRunningChanged)

public:
    static constexpr const char* kObjectName = "cEmbeddedPatchRecallForm";
    static constexpr const char* kUnitFindString = "Orvel Find";
    static constexpr UWORD kMaxDelay = 61440;

    cEmbeddedRecallFormBackend(cConnectedUnit& unit, QObject* parent);
    /// Frees the lists; the net objects went with DeleteNetObjects.
    ~cEmbeddedRecallFormBackend() override;

    cQmlObjectListModelBase* embeddedRecalls() const { return mRecalls; }
    cQmlObjectListModelBase* units() const { return mUnits; }
    QStringList unitNames() const;
    int currentIndex() const { return mCurrentIndex; }
    QString selectedSceneName() const { return mSelectedSceneName; }
    QObject* delayControlDriver() const;
    QObject* sceneNumberDriver() const;
    QString customIpAddress() const { return mCustomIpAddress; }
    void setCustomIpAddress(const QString& address);
    bool loopSearchRunning() const { return mSearch != nullptr || mSearchAddressCheck != nullptr; }

    /// Makes the intermediate and the header getter once, then fills the unit list.
    Q_INVOKABLE void initialise();
    /// The custom address is the connected unit's own.
    Q_INVOKABLE bool customAddressIsThisUnit() const;
    /// A dotted address a unit can have (the system manager's check).
    Q_INVOKABLE static bool isAddressValid(const QString& address);
    /// The popup's message for a loop search's result; empty for LS_NO_LOOP.
    Q_INVOKABLE static QString loopStatusText(int status);

    /// Removes the net objects under the poll lock (the scene backend's teardown); stops a search.
    void DeleteNetObjects();
    /// Syscall thread: the intermediate fetched the host scene.
    void GotNewPatch(const cScene& scene) override;
    /// Syscall thread: the getter read header scene.
    void NewSceneHeader(unsigned short scene);
    /// The name the popup shows for target scene n: the getter's header, "Preset n+1" without one.
    QString GetPatchNameForScene(int scene) const;
    void setSceneRange(unsigned short minimum, unsigned short maximum);
    void UpdateSceneNumberRange();
    void SetAddPatchName(const QString& name);
    /// Where unit changes' and loop searches' address tests knock (tests narrow them).
    void SetAddressTestSettings(const sTcpPingSettings& settings) { mTestSettings = settings; }
    // State for tests.
    cEmbeddedPatchRecallInt* Intermediate() const { return mIntermediate.get(); }
    cEmbeddedPatchRecallSceneHeaderGetter* SceneNameGetter() const { return mGetter.get(); }
    /// The prefix of the getter in place; false while there is none.
    bool GetterPrefix(std::string& prefix) const;
    unsigned short TargetScene() const { return mTargetScene.load(); }

public slots:
    void setHostScene(int SceneNumberAsInt);
    void setTargetScene(int SceneNumberAsInt);
    void newUnitSelected(int Index);
    void setCurrentIndex(int currentIndex);
    /// Queues the recall with the controls' preset and delay; "Custom" stands for the address.
    void storeEmbeddedRecall(int HostSceneNumberAsInt, QString UnitName);
    void deleteEmbeddedRecall(int HostSceneNumberAsInt, int Index);
    /// Starts the loop search (after the address test for "Custom"); loopSearchFinished follows.
    /// False, with nothing started, while one runs.
    bool checkForLoops(int HostSceneNumberAsInt, QString UnitName);
    bool unitNameConflict(QString UnitName) const;
    bool IsThisUnit(const sUnit& Unit) const;
    void PopulateUnitsCombo();
    void UnitChanged(int Index);
    void UnitFound(sUnit FoundUnit);
    void UnitLost(sUnit LostUnit);
    void GotNewPatchSlot(tSceneCopy Patch);
    void SetAddPatchNameSlot(QString PatchName);
    void setSelectedSceneName(QString selectedSceneName);

signals:
    void GotNewPatchSignal(tSceneCopy Patch);
    void SetAddPatchNameSignal(QString PatchName);
    void currentIndexChanged(int currentIndex);
    void selectedSceneNameChanged(QString selectedSceneName);
    void customIpAddressChanged();
    void unitNamesChanged();
    void loopSearchRunningChanged();
    /// An eLoopSearcherStatus.
    void loopSearchFinished(int status);

private:
    void CreateIntermediates(const std::string& unitPrefix);
    void ConnectSignals();
    /// Replaces the header getter (under the poll lock); none for an empty optional prefix.
    void ReplaceGetter(bool make, const std::string& prefix);
    void AddUnit(const sUnit& unit);
    bool Listed(const sUnit& unit) const;
    void StartSearch(const std::string& targetPrefix);
    void SearchFinished(int status);
    void StopSearch();
    std::string ConnectedPrefix() const;

    cConnectedUnit& mUnit;
    tNetObjectPtr<cEmbeddedPatchRecallInt> mIntermediate;
    std::unique_ptr<cEmbeddedPatchRecallSceneHeaderGetter, sDeleteUnderPollLock> mGetter;
    std::string mGetterPrefix;
    cQmlObjectListModel<cEmbeddedRecallInfo>* mRecalls;
    cQmlObjectListModel<cUnitInfo>* mUnits;
    int mCurrentIndex = 0;
    /// Read by the getter's callback on the Syscall thread.
    std::atomic<unsigned short> mTargetScene{0};
    QString mSelectedSceneName;
    cEmbeddedRecallDelayFormat mDelayFormat;
    std::unique_ptr<cVNCCFormat> mSceneFormat;
    cQtSignalSlotContinuousControllerDriver* mDelayControl;
    cQtSignalSlotContinuousControllerDriver* mSceneNumberControl;
    QString mCustomIpAddress;
    sTcpPingSettings mTestSettings;
    /// A unit change waiting for the system builder or its address test.
    int mUnitChangeGeneration = 0;
    QPointer<cDottedIPAddressConnectionCheck> mUnitAddressCheck;
    // The loop search under way and its host scene.
    cDottedIPAddressConnectionCheck* mSearchAddressCheck = nullptr;
    nEmbeddedRecall::cLoopSearch* mSearch = nullptr;
    int mSearchHostScene = 0;
};
