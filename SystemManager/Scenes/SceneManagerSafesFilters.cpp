/*
 * Makes, hands out and destroys the one set of recall-scope screens being edited. A filter block
 * becomes a list of grids wrapped in a combined object, and ApplyAllFilters gathers the edits back
 * into a block. Creating a set first releases the old one, so two never exist side by side.
 */
#include "SystemManager/Scenes/SceneManagerBackend.h"

#include "SystemManager/Scenes/SafesFilterGrid.h"

// The recall-scope screens of the scene screen, as cSafesFilterScreens makes and applies them.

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
    // Nulled before the signal, so a handler that asks for the screens gets null.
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
