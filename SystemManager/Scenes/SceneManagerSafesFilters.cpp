#include "SystemManager/Scenes/SceneManagerBackend.h"

#include "SystemManager/Scenes/SafesFilterGrid.h"

// The recall-scope screens, as cSafesFilterScreens makes and applies them.

cSafesFilterBackend* cSceneManagerBackend::CreateInputProcessingSafesFilterBackend(
    const cUnitSceneSafesOrRecallFilter& block)
{
    return mSafesFilterScreens.CreateInputProcessingSafesFilterBackend(block);
}

void cSceneManagerBackend::ApplyInputProcessingSafesFilterBackend(cUnitSceneSafesOrRecallFilter& block,
        cSafesFilterBackend* grid) const
{
    mSafesFilterScreens.ApplyInputProcessingSafesFilterBackend(block, grid);
}

cSafesFilterBackend* cSceneManagerBackend::CreateInputMixingSafesFilterBackend(
    const cUnitSceneSafesOrRecallFilter& block)
{
    return mSafesFilterScreens.CreateInputMixingSafesFilterBackend(block);
}

void cSceneManagerBackend::ApplyInputMixingSafesFilterBackend(cUnitSceneSafesOrRecallFilter& block,
        cSafesFilterBackend* grid) const
{
    mSafesFilterScreens.ApplyInputMixingSafesFilterBackend(block, grid);
}

cSafesFilterBackend* cSceneManagerBackend::CreateZoneProcessingSafesFilterBackend(
    const cUnitSceneSafesOrRecallFilter& block)
{
    return mSafesFilterScreens.CreateZoneProcessingSafesFilterBackend(block);
}

void cSceneManagerBackend::ApplyZoneProcessingSafesFilterBackend(cUnitSceneSafesOrRecallFilter& block,
        cSafesFilterBackend* grid) const
{
    mSafesFilterScreens.ApplyZoneProcessingSafesFilterBackend(block, grid);
}

cSafesFilterBackend* cSceneManagerBackend::CreateZoneMixingSafesFilterBackend(
    const cUnitSceneSafesOrRecallFilter& block)
{
    return mSafesFilterScreens.CreateZoneMixingSafesFilterBackend(block);
}

void cSceneManagerBackend::ApplyZoneMixingSafesFilterBackend(cUnitSceneSafesOrRecallFilter& block,
        cSafesFilterBackend* grid) const
{
    mSafesFilterScreens.ApplyZoneMixingSafesFilterBackend(block, grid);
}

cSafesFilterBackend* cSceneManagerBackend::CreateGroupSafesFilterBackend(
    const cUnitSceneSafesOrRecallFilter& block)
{
    return mSafesFilterScreens.CreateGroupSafesFilterBackend(block);
}

void cSceneManagerBackend::ApplyGroupSafesFilterBackend(cUnitSceneSafesOrRecallFilter& block,
        cSafesFilterBackend* grid) const
{
    mSafesFilterScreens.ApplyGroupSafesFilterBackend(block, grid);
}

cSafesFilterBackend* cSceneManagerBackend::CreateUnitMicPreSafesFilterBackend(
    const cUnitSceneSafesOrRecallFilter& block)
{
    return mSafesFilterScreens.CreateUnitMicPreSafesFilterBackend(block);
}

void cSceneManagerBackend::ApplyUnitMicPreSafesFilterBackend(cUnitSceneSafesOrRecallFilter& block,
        cSafesFilterBackend* grid) const
{
    mSafesFilterScreens.ApplyUnitMicPreSafesFilterBackend(block, grid);
}

cSafesFilterBackend* cSceneManagerBackend::CreateTetherIOSafesFilterBackend(
    const cUnitSceneSafesOrRecallFilter& block)
{
    return mSafesFilterScreens.CreateTetherIOSafesFilterBackend(block);
}

void cSceneManagerBackend::ApplyTetherIOSafesFilterBackend(cUnitSceneSafesOrRecallFilter& block,
        cSafesFilterBackend* grid) const
{
    mSafesFilterScreens.ApplyTetherIOSafesFilterBackend(block, grid);
}

cSafesFilterBackend* cSceneManagerBackend::CreatePortBIOSafesFilterBackend(
    const cUnitSceneSafesOrRecallFilter& block)
{
    return mSafesFilterScreens.CreatePortBIOSafesFilterBackend(block);
}

void cSceneManagerBackend::ApplyPortBIOSafesFilterBackend(cUnitSceneSafesOrRecallFilter& block,
        cSafesFilterBackend* grid) const
{
    mSafesFilterScreens.ApplyPortBIOSafesFilterBackend(block, grid);
}

cSafesFilterBackend* cSceneManagerBackend::CreateIPControllerSafesFilterBackend(
    const cUnitSceneSafesOrRecallFilter& block)
{
    return mSafesFilterScreens.CreateIPControllerSafesFilterBackend(block);
}

void cSceneManagerBackend::ApplyIPControllerSafesFilterBackend(cUnitSceneSafesOrRecallFilter& block,
        cSafesFilterBackend* grid) const
{
    mSafesFilterScreens.ApplyIPControllerSafesFilterBackend(block, grid);
}

cSafesFilterBackend* cSceneManagerBackend::CreateGPIOControllerSafesFilterBackend(
    const cUnitSceneSafesOrRecallFilter& block)
{
    return mSafesFilterScreens.CreateGPIOControllerSafesFilterBackend(block);
}

void cSceneManagerBackend::ApplyGPIOControllerSafesFilterBackend(cUnitSceneSafesOrRecallFilter& block,
        cSafesFilterBackend* grid) const
{
    mSafesFilterScreens.ApplyGPIOControllerSafesFilterBackend(block, grid);
}

cSafesFilterBackend* cSceneManagerBackend::CreateInternalGPIOControllerSafesFilterBackend(
    const cUnitSceneSafesOrRecallFilter& block)
{
    return mSafesFilterScreens.CreateInternalGPIOControllerSafesFilterBackend(block);
}

void cSceneManagerBackend::ApplyInternalGPIOControllerSafesFilterBackend(cUnitSceneSafesOrRecallFilter& block,
        cSafesFilterBackend* grid) const
{
    mSafesFilterScreens.ApplyInternalGPIOControllerSafesFilterBackend(block, grid);
}

cSafesFilterBackend* cSceneManagerBackend::CreateChannelMapperSafesFilterBackend(
    const cUnitSceneSafesOrRecallFilter& block)
{
    return mSafesFilterScreens.CreateChannelMapperSafesFilterBackend(block);
}

void cSceneManagerBackend::ApplyChannelMapperSafesFilterBackend(cUnitSceneSafesOrRecallFilter& block,
        cSafesFilterBackend* grid) const
{
    mSafesFilterScreens.ApplyChannelMapperSafesFilterBackend(block, grid);
}

cSafesFilterBackend* cSceneManagerBackend::CreateLevelSensingSafesFilterBackend(
    const cUnitSceneSafesOrRecallFilter& block)
{
    return mSafesFilterScreens.CreateLevelSensingSafesFilterBackend(block);
}

void cSceneManagerBackend::ApplyLevelSensingSafesFilterBackend(cUnitSceneSafesOrRecallFilter& block,
        cSafesFilterBackend* grid) const
{
    mSafesFilterScreens.ApplyLevelSensingSafesFilterBackend(block, grid);
}

cSafesFilterBackend* cSceneManagerBackend::CreateOtherSafesFilterBackend(
    const cUnitSceneSafesOrRecallFilter& block)
{
    return mSafesFilterScreens.CreateOtherSafesFilterBackend(block);
}

void cSceneManagerBackend::ApplyOtherSafesFilterBackend(cUnitSceneSafesOrRecallFilter& block,
        cSafesFilterBackend* grid) const
{
    mSafesFilterScreens.ApplyOtherSafesFilterBackend(block, grid);
}

cSafesFilterBackend* cSceneManagerBackend::CreateFrontPanelSafesFilterBackend(
    const cUnitSceneSafesOrRecallFilter& block)
{
    return mSafesFilterScreens.CreateFrontPanelSafesFilterBackend(block);
}

void cSceneManagerBackend::ApplyFrontPanelSafesFilterBackend(cUnitSceneSafesOrRecallFilter& block,
        cSafesFilterBackend* grid) const
{
    mSafesFilterScreens.ApplyFrontPanelSafesFilterBackend(block, grid);
}

cCombinedSafesFiltersBackend* cSceneManagerBackend::CreateCombinedSafesFiltersBackend(
    const cUnitSceneSafesOrRecallFilter& block)
{
    ReleaseCombinedSafesFiltersBackend();
    QList<cSafesFilterBackend*> grids = mSafesFilterScreens.CreateAll(block);
    mCombinedSafesFilters = new cCombinedSafesFiltersBackend(this, grids);
    emit combinedSafesFiltersBackendChanged();
    return mCombinedSafesFilters;
}

void cSceneManagerBackend::ReleaseCombinedSafesFiltersBackend()
{
    if (!mCombinedSafesFilters)
        return;
    delete mCombinedSafesFilters.data();
    mCombinedSafesFilters = nullptr;
    emit combinedSafesFiltersBackendChanged();
}

cCombinedSafesFiltersBackend* cSceneManagerBackend::combinedSafesFiltersBackend() const
{
    return mCombinedSafesFilters;
}

bool cSceneManagerBackend::ApplyAllFilters(cUnitSceneSafesOrRecallFilter& block)
{
    return mSafesFilterScreens.ApplyAllFilters(block, mCombinedSafesFilters);
}

QObject* cSceneManagerBackend::combinedSafesFiltersBackendObject() const
{
    return mCombinedSafesFilters.data();
}
