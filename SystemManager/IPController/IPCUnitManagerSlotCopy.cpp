// The unit manager's slot copy: the popups that pick the slots to copy the selected slot's
// settings to or from, and the copy they start.
#include "Common/Misc/VDXUnitType.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Core/GridSelectionBackend.h"
#include "SystemManager/ExternalControl/CopyPasteSeekObject.h"
#include "SystemManager/IPController/IPCUnitManager.h"
#include "VNNet/Core/DebugTrace.h"

#include <cstdio>

namespace {

namespace N = nSystemManagerControllers;

} // namespace

// Gives the number of manager slots, which depends on the manager type and, for most of the listed
// types, on the size of the connected unit. Types without a case have a single slot.
int cIPCUnitManager::SlotCount() const
{
    const int size = mUnit.ConnectedUnitType();
    const bool small = size == nVDXUnitType::VDX_T_TAVISH;
    const bool middle = size == nVDXUnitType::VDX_M_PEMBLE;
    switch (mType) {
    case N::RQ_A_TYPE: return small ? 8 : middle ? 32 : 64;
    case N::IP_GPIO_TYPE: return 8;
    case N::RQ_C_TYPE:
    case N::RQ_D_TYPE:
    case N::RQ_B_TYPE: return small ? 2 : middle ? 8 : 16;
    default: return 1;
    }
}

// Returns the object path of a slot counted from 0, or an empty string for a slot or type that
// cannot be copied. Callers treat the empty string as a refusal.
std::string cIPCUnitManager::SlotPath(int slot) const
{
    if (mType > N::IP_GPIO_TYPE || slot < 0 || slot >= SlotCount())
        return std::string();
    char name[64];
    // The model's object name serves as the format and takes the slot number counted from 1, so
    // slot 0 is written as 1.
    std::snprintf(name, sizeof name, Model(mType, mFrontPanelKeys)->mUnitObject, slot + 1);
    return mUnit.ConnectedUnitPath(name);
}

cGridSelectionTabsBackend* cIPCUnitManager::createIPSlotManagerGridSelection(bool CopyFrom)
{
    // The argument names the other popup: true is the "Copy To" grid.
    const bool copyTo = CopyFrom;
    auto* tabs = new cGridSelectionTabsBackend(
        nullptr, 0, copyTo ? nGridSelectionMode::eMultipleSelectionSingleParam : nGridSelectionMode::eSingleSelection,
        copyTo ? QStringLiteral("Copy Settings To Unit Manager Slots")
               : QStringLiteral("Copy Settings From Unit Manager Slot"),
        this, 0, QString(), false, -1, -1, 200, 100);
    auto* grid = new cGridSelectionBackend(tabs, QString(), 5, 150, 30, QString(), true);
    QList<cGridSelectionBackendItem*> items;
    for (int slot = 0; slot < SlotCount(); ++slot) {
        // The label counts from 1 while the parameter stays 0-based, as SlotPath expects.
        auto* item = new cGridSelectionBackendItem(grid, QString::number(slot + 1), slot, 0);
        // The manager's own slot is shown but cannot be picked, since copying it onto itself is
        // pointless.
        item->SetSelectable(slot != mIndex);
        item->SetMinimumPixelSize(10);
        items.append(item);
    }
    grid->SetItems(items);
    tabs->SetGrids({grid});
    return tabs;
}

// Answer of the single-choice grid: the chosen slot is the source and this manager's slot the
// target.
void cIPCUnitManager::gridItemChosen(int, int Param, int)
{
    if (mType > N::IP_GPIO_TYPE || !mCopyPaste) {
        DEBUG_ERR_TRACE("Copy Not Availble for Manager type %d", int(mType));
        return;
    }
    const std::string source = SlotPath(Param);
    if (source.empty()) {
        DEBUG_ERR_TRACE("Copy from slot %d refused: no such slot", Param);
        return;
    }
    mCopyPaste->StartCopyPaste(source, SlotPath(mIndex));
}

// Answer of the multiple-choice grid, with the direction reversed: this slot is copied to each
// chosen one. A slot without a path is reported and skipped, and the others are still copied.
void cIPCUnitManager::gridItemsChosen(int, QList<int> Params)
{
    if (mType > N::IP_GPIO_TYPE || !mCopyPaste) {
        DEBUG_ERR_TRACE("Copy Not Availble for Manager type %d", int(mType));
        return;
    }
    std::vector<std::string> targets;
    for (int slot : Params) {
        const std::string target = SlotPath(slot);
        if (target.empty())
            DEBUG_ERR_TRACE("Copy to slot %d refused: no such slot", slot);
        else
            targets.push_back(target);
    }
    // With an empty choice, or with each slot refused, no copy is started.
    if (targets.empty())
        return;
    mCopyPaste->StartCopyPaste(SlotPath(mIndex), targets);
}
