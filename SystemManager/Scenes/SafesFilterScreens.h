#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVector>

class cCheckBoxGridAxisNode;
class cCombinedSafesFiltersBackend;
class cConnectedUnit;
class cSafesFilterBackend;
class cUnitSceneSafesOrRecallFilter;
class QObject;

/// The recall-scope screens of a scene's safes and recall-filter block: one builder per section,
/// which turns the block's flags into a check-box grid (a cSafesFilterBackend child of the given
/// parent), and its applier, which writes a grid's states back into a block and leaves every byte
/// it does not cover alone. Counts, names, stereo pairs and the unit type come from the connected
/// unit at the moment each runs; the state the screens were built on is kept so that applying all
/// of them can refuse when it changed. GUI thread.
class cSafesFilterScreens
{
public:
    /// One screen: its title, its builder and applier, and whether the unit has it (null:
    /// every unit has it).
    struct sScreen
    {
        const char* mTitle;
        cSafesFilterBackend* (cSafesFilterScreens::*mCreate)(const cUnitSceneSafesOrRecallFilter& block);
        void (cSafesFilterScreens::*mApply)(cUnitSceneSafesOrRecallFilter& block, cSafesFilterBackend* grid) const;
        bool (cSafesFilterScreens::*mShown)() const;
    };
    /// The fifteen screens, in the scene screen's order.
    static const sScreen kScreens[15];

    cSafesFilterScreens(const cConnectedUnit& unit, QObject* parent);

    /// The screen of that title built from block; null (and reported) for no such screen.
    cSafesFilterBackend* CreateScreen(const QString& title, const cUnitSceneSafesOrRecallFilter& block);
    /// Runs the builders the unit has now, in the screens' order.
    QList<cSafesFilterBackend*> CreateAll(const cUnitSceneSafesOrRecallFilter& block);
    /// The titles of the screens the unit has now, in order (Tether only with the Tether link,
    /// front-panel controls only on the 32- and 16-input units).
    QList<QString> ExpectedTitles() const;
    /// Writes every screen of combined into block in order. Refused, reported, with the block
    /// unchanged and false, when no screens are given, when they are not the expected ones, or
    /// when the inputs, zones, stereo pairs or unit type differ from when they were built.
    bool ApplyAllFilters(cUnitSceneSafesOrRecallFilter& block, const cCombinedSafesFiltersBackend* combined) const;

    /// What the screens depend on, as read from the unit.
    struct sUnitState
    {
        int mInputs = 0;
        int mMixes = 0;
        int mZones = 0;
        int mUnitType = 0;
        QVector<bool> mInputRHS;
        QVector<bool> mZoneRHS;
        bool operator==(const sUnitState& other) const;
        bool operator!=(const sUnitState& other) const { return !(*this == other); }
    };
    sUnitState CurrentState() const;

private:
    // The screens' builders and appliers, in kScreens' order.
    cSafesFilterBackend* CreateInputProcessingSafesFilterBackend(const cUnitSceneSafesOrRecallFilter& block);
    void ApplyInputProcessingSafesFilterBackend(cUnitSceneSafesOrRecallFilter& block, cSafesFilterBackend* grid) const;
    cSafesFilterBackend* CreateInputMixingSafesFilterBackend(const cUnitSceneSafesOrRecallFilter& block);
    void ApplyInputMixingSafesFilterBackend(cUnitSceneSafesOrRecallFilter& block, cSafesFilterBackend* grid) const;
    cSafesFilterBackend* CreateZoneProcessingSafesFilterBackend(const cUnitSceneSafesOrRecallFilter& block);
    void ApplyZoneProcessingSafesFilterBackend(cUnitSceneSafesOrRecallFilter& block, cSafesFilterBackend* grid) const;
    cSafesFilterBackend* CreateZoneMixingSafesFilterBackend(const cUnitSceneSafesOrRecallFilter& block);
    void ApplyZoneMixingSafesFilterBackend(cUnitSceneSafesOrRecallFilter& block, cSafesFilterBackend* grid) const;
    cSafesFilterBackend* CreateGroupSafesFilterBackend(const cUnitSceneSafesOrRecallFilter& block);
    void ApplyGroupSafesFilterBackend(cUnitSceneSafesOrRecallFilter& block, cSafesFilterBackend* grid) const;
    cSafesFilterBackend* CreateUnitMicPreSafesFilterBackend(const cUnitSceneSafesOrRecallFilter& block);
    void ApplyUnitMicPreSafesFilterBackend(cUnitSceneSafesOrRecallFilter& block, cSafesFilterBackend* grid) const;
    cSafesFilterBackend* CreateTetherIOSafesFilterBackend(const cUnitSceneSafesOrRecallFilter& block);
    void ApplyTetherIOSafesFilterBackend(cUnitSceneSafesOrRecallFilter& block, cSafesFilterBackend* grid) const;
    cSafesFilterBackend* CreatePortBIOSafesFilterBackend(const cUnitSceneSafesOrRecallFilter& block);
    void ApplyPortBIOSafesFilterBackend(cUnitSceneSafesOrRecallFilter& block, cSafesFilterBackend* grid) const;
    cSafesFilterBackend* CreateIPControllerSafesFilterBackend(const cUnitSceneSafesOrRecallFilter& block);
    void ApplyIPControllerSafesFilterBackend(cUnitSceneSafesOrRecallFilter& block, cSafesFilterBackend* grid) const;
    cSafesFilterBackend* CreateGPIOControllerSafesFilterBackend(const cUnitSceneSafesOrRecallFilter& block);
    void ApplyGPIOControllerSafesFilterBackend(cUnitSceneSafesOrRecallFilter& block, cSafesFilterBackend* grid) const;
    cSafesFilterBackend* CreateInternalGPIOControllerSafesFilterBackend(const cUnitSceneSafesOrRecallFilter& block);
    void ApplyInternalGPIOControllerSafesFilterBackend(cUnitSceneSafesOrRecallFilter& block,
                                                       cSafesFilterBackend* grid) const;
    cSafesFilterBackend* CreateChannelMapperSafesFilterBackend(const cUnitSceneSafesOrRecallFilter& block);
    void ApplyChannelMapperSafesFilterBackend(cUnitSceneSafesOrRecallFilter& block, cSafesFilterBackend* grid) const;
    cSafesFilterBackend* CreateLevelSensingSafesFilterBackend(const cUnitSceneSafesOrRecallFilter& block);
    void ApplyLevelSensingSafesFilterBackend(cUnitSceneSafesOrRecallFilter& block, cSafesFilterBackend* grid) const;
    cSafesFilterBackend* CreateOtherSafesFilterBackend(const cUnitSceneSafesOrRecallFilter& block);
    void ApplyOtherSafesFilterBackend(cUnitSceneSafesOrRecallFilter& block, cSafesFilterBackend* grid) const;
    cSafesFilterBackend* CreateFrontPanelSafesFilterBackend(const cUnitSceneSafesOrRecallFilter& block);
    void ApplyFrontPanelSafesFilterBackend(cUnitSceneSafesOrRecallFilter& block, cSafesFilterBackend* grid) const;

    /// The Tether screen only with the Tether link, the front-panel controls only on the 32- and
    /// 16-input units.
    bool HasTetherScreen() const;
    bool HasFrontPanelScreen() const;

    int Inputs() const;
    int Mixes() const;
    int Zones() const;
    int UnitType() const;
    bool InputIsRHS(int input) const;
    bool ZoneIsRHS(int zone) const;
    QString InputName(int input) const;
    QString ZoneName(int zone) const;
    QString GroupName(int group) const;
    /// Made with its title and trees, parent the screens' parent; the built-on state is kept.
    cSafesFilterBackend* MakeGrid(const char* title, cCheckBoxGridAxisNode* xRoot, cCheckBoxGridAxisNode* yRoot);

    const cConnectedUnit& mUnit;
    QObject* mParent;
    bool mBuilt = false;
    sUnitState mBuiltState;
};
