#pragma once

#include <QtCore/QList>

class cGridSelectionTabsBackend;

/// What a multiple-selection popup reports on OK: the parameter list (param1 of each reported
/// item, then param2 unless the mode takes one parameter) and, in the changed-only modes, the new
/// state of each reported item in the same order.
struct sGridSelectionResult
{
    QList<int> params;
    QList<bool> states;
};

/// Assembles the report of tabs' current selection; topLevelOn is the top-level toggle's state.
/// Modes 1 and 2 report the selected items, with the top-level choice first while it is on;
/// modes 3 and 4 report the items whose state differs from their start, with the top-level choice
/// first when its toggle differs from its start. Items follow page by page in item order.
/// Single selection reports nothing. GUI thread.
sGridSelectionResult AssembleGridSelection(const cGridSelectionTabsBackend& tabs, bool topLevelOn);
