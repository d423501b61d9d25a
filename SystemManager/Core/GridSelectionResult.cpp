/*
 * Turns the state of a tabbed selection grid into flat lists by passing the top-level choice and
 * then each grid item through one filter and one append helper, so the order of the lists follows
 * the order of the walk.
 */
#include "SystemManager/Core/GridSelectionResult.h"

#include "SystemManager/Core/GridSelectionBackend.h"

namespace {

void Report(sGridSelectionResult& result, bool singleParam, bool changedOnly, int param1, int param2, bool state)
{
    result.params.append(param1);
    if (!singleParam)
        result.params.append(param2);
    if (changedOnly)
        result.states.append(state);
}

} // namespace

sGridSelectionResult AssembleGridSelection(const cGridSelectionTabsBackend& tabs, bool topLevelOn)
{
    sGridSelectionResult result;
    if (tabs.isSingleSelectionMode())
        return result;
    const bool changedOnly = tabs.isChangedOnlyMode();
    const bool singleParam = tabs.isSingleParamMode();
    // In changed-only mode an item switched off is reported too, since now = false differs from
    // start = true; otherwise the start plays no part.
    const auto reported = [changedOnly](bool now, bool start) { return changedOnly ? now != start : now; };

    if (tabs.hasTopLevelChoice() && reported(topLevelOn, tabs.topLevelChoiceActive()))
        Report(result, singleParam, changedOnly, tabs.topLevelChoiceParam1(), tabs.topLevelChoiceParam2(), topLevelOn);
    for (const cGridSelectionBackend* page : tabs.Grids()) {
        for (const cGridSelectionBackendItem* item : page->Items()) {
            if (reported(item->selected(), item->initialSelected()))
                Report(result, singleParam, changedOnly, item->param1(), item->param2(), item->selected());
        }
    }
    return result;
}
