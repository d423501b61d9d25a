/*
 * Copies a channel's processing settings to other channels, or resets them to their defaults. A
 * copy popup packs its mode and own channel into one number; the choice comes back with that
 * number and is turned into a source and targets. Requests are widened to stereo partners, checked
 * and queued as actions. One action at a time then runs as a message exchange: objects are found
 * by path, a copy fetches the source's store and sends it to the targets found, a reset sends one
 * command. Callers and replies share the queue, the state and the message buffers under the poll
 * lock.
 */
#include "SystemManager/Channels/CopyResetBackend.h"

#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Core/GridSelectionBackend.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMethods.h"

#include <QtCore/QVariant>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kColumns = 8;
constexpr int kItemHeight = 30;
constexpr int kItemWidth = 100;
constexpr int kWayItemWidth = 110;
constexpr int kPopupWidth = 200;
constexpr int kPopupHeight = 100;
// A gridType carries the way plus one in three bits and the mode in five.
constexpr int kMaxWays = 6;

// Indexed by mode, so the order must follow the mode numbers; with nine entries kLastMode must not
// exceed 8.
const char* const kTitlePrefixes[] = {
    "PEQ Settings: ",        "Selector Settings: ", "Delay Settings: ", "Limiter Settings: ", "GEQ Settings: ", "",
    "Compressor Settings: ", "Gate Settings: ",     "ANC Settings: "};

/// A channel backend's flag (its QML property); false without a backend.
bool ChannelFlag(const QObject* channel, const char* name)
{
    return channel && channel->property(name).toBool();
}

QString ChannelName(const QObject* channel)
{
    return channel ? channel->property("name").toString() : QString();
}

bool ValidMode(int mode)
{
    return mode >= 0 && mode <= cCopyResetBackend::kLastMode;
}

} // namespace

cCopyResetBackend::cCopyResetBackend(const char* name, cConnectedUnit& unit)
    : cQObjectCppOwned(nullptr)
    , cNetObject(name, 0, false, false)
    , mUnit(unit)
{
}

cCopyResetBackend::~cCopyResetBackend()
{
    cPollLockGuard lock;
    Unregister();
}

void cCopyResetBackend::UnregisterAndDeleteLater()
{
    {
        // One hold of the lock covers all four steps: a reply then sees either the running action
        // or an idle object without actions, and FoundObject ignores it when idle. Queue takes
        // nothing more once the object is unregistered.
        cPollLockGuard lock;
        Unregister();
        mActions.clear();
        mState = STATE_IDLE;
        mAwaitedReplies = 0;
    }
    deleteLater();
}

// ---------------------------------------------------------------------------------------------
// The unit's channels

int cCopyResetBackend::NumberOfWays(int zone) const
{
    const QObject* backend = mUnit.zoneChannelBackend(zone);
    return backend ? backend->property("numberOfXOvers").toInt() : 0;
}

bool cCopyResetBackend::IsStereoLHSInput(int input) const
{
    return ChannelFlag(mUnit.inputChannelBackend(input), "isStereoLHS");
}

bool cCopyResetBackend::IsStereoLHSZone(int zone) const
{
    return ChannelFlag(mUnit.zoneChannelBackend(zone), "isStereoLHS");
}

bool cCopyResetBackend::IsValidLocation(const sCopyResetLocation& location) const
{
    if (location.mInput >= 0)
        return location.mInput < mUnit.unitNumberOfInputs() && location.mZone < 0 && location.mWay < 0;
    if (location.mZone < 0 || location.mZone >= mUnit.unitNumberOfMixes())
        return false;
    if (location.mWay < 0)
        return true;
    // The way is counted from 0: way 2 of 3 passes, way 3 of 3 does not. The upper bound keeps way
    // plus one within the popup number's three bits.
    return location.mWays > 0 && location.mWays <= kMaxWays && location.mWay < location.mWays;
}

// Moves a stereo left location to its right partner in place, and leaves it untouched when it
// returns false. A way location keeps its way and way count: way 1 of zone 4 becomes way 1 of zone
// 5. The last channel has no neighbour and is refused.
bool cCopyResetBackend::GetStereoRHSLocation(sCopyResetLocation& location) const
{
    if (location.mInput >= 0) {
        if (!IsStereoLHSInput(location.mInput) || location.mInput + 1 >= mUnit.unitNumberOfInputs())
            return false;
        ++location.mInput;
        return true;
    }
    if (location.mZone < 0 || !IsStereoLHSZone(location.mZone) || location.mZone + 1 >= mUnit.unitNumberOfMixes())
        return false;
    ++location.mZone;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Objects and paths

bool cCopyResetBackend::GetPrimaryAndSecondaryObjectForMode(int mode, eChannelCopyResetObject& primary,
                                                            eChannelCopyResetObject& secondary, bool forReset)
{
    secondary = OBJECT_NONE;
    switch (mode) {
    case CHANNEL_COPY_PEQ: primary = OBJECT_PEQ; return true;
    case CHANNEL_COPY_SELECTOR: primary = OBJECT_SOURCE_SELECTOR; return true;
    case CHANNEL_COPY_DELAY: primary = OBJECT_DELAY; return true;
    case CHANNEL_COPY_LIMITER: primary = OBJECT_LIMITER; return true;
    case CHANNEL_COPY_GEQ:
        primary = OBJECT_GEQ;
        // A copy carries both objects. A reset takes just the GEQ, because for zones and ways
        // ResetGEQMode has already changed the mode to CHANNEL_COPY_PEQ2 where the form is not a
        // GEQ.
        secondary = forReset ? OBJECT_NONE : OBJECT_GEQ_AS_PEQ;
        return true;
    case CHANNEL_COPY_PEQ2: primary = OBJECT_GEQ_AS_PEQ; return true;
    case CHANNEL_COPY_COMP: primary = OBJECT_COMPRESSOR; return true;
    case CHANNEL_COPY_GATE:
        primary = OBJECT_GATE;
        secondary = OBJECT_GATE_SIDE_CHAIN_FILTER;
        return true;
    case CHANNEL_COPY_ANC: primary = OBJECT_AMBIENT_NOISE_COMPENSATOR; return true;
    default: primary = OBJECT_NONE; return false;
    }
}

// Builds the path that FindObject sends. The spelling is the lookup key, uneven commas included,
// so it must not be tidied: "Compressor Input Channel 01" has none while "Compressor, Zone 01" has
// one. out must hold kPathSize characters and is left an empty string when the answer is false.
bool cCopyResetBackend::SetObjectPath(char* out, const sCopyResetLocation& location,
                                      eChannelCopyResetObject object) const
{
    out[0] = '\0';
    char name[kPathSize] = {};
    if (location.mInput >= 0) {
        const int n = location.mInput + 1;
        switch (object) {
        case OBJECT_PEQ: std::snprintf(name, sizeof name, "Parametric EQ, Input Channel %02d", n); break;
        case OBJECT_DELAY: std::snprintf(name, sizeof name, "Delay, Input Channel %02d", n); break;
        case OBJECT_COMPRESSOR: std::snprintf(name, sizeof name, "Compressor Input Channel %02d", n); break;
        case OBJECT_GATE: std::snprintf(name, sizeof name, "Gate Input Channel %02d", n); break;
        case OBJECT_GATE_SIDE_CHAIN_FILTER: std::snprintf(name, sizeof name, "SCF Gate, Input Channel %02d", n); break;
        default: return false;
        }
    } else if (location.mZone >= 0) {
        const int z = location.mZone + 1;
        char part[64] = {};
        // Zone index 1 with way index 0 of 3 gives "XOver Zone 02 Way 01 - 03"; the whole zone
        // gives "Zone 02".
        if (location.mWay >= 0)
            std::snprintf(part, sizeof part, "XOver Zone %02d Way %02d - %02d", z, location.mWay + 1, location.mWays);
        else
            std::snprintf(part, sizeof part, "Zone %02d", z);
        switch (object) {
        case OBJECT_PEQ: std::snprintf(name, sizeof name, "Parametric EQ, %s", part); break;
        case OBJECT_GEQ_AS_PEQ: std::snprintf(name, sizeof name, "GEQ-PEQ, %s", part); break;
        case OBJECT_SOURCE_SELECTOR: std::snprintf(name, sizeof name, "Source Select Controller %02d", z); break;
        case OBJECT_DELAY: std::snprintf(name, sizeof name, "Mix Delay, %s", part); break;
        case OBJECT_LIMITER: std::snprintf(name, sizeof name, "Limiter, %s", part); break;
        case OBJECT_GEQ: std::snprintf(name, sizeof name, "GEQ, %s", part); break;
        // As with the source selector and the noise compensator, the path ignores the way, so a
        // way location leads to its zone's compressor.
        case OBJECT_COMPRESSOR: std::snprintf(name, sizeof name, "Compressor, Zone %02d", z); break;
        case OBJECT_AMBIENT_NOISE_COMPENSATOR:
            std::snprintf(name, sizeof name, "Ambient Noise Compensator %02d", z);
            break;
        default: return false;
        }
    } else {
        return false;
    }
    const std::string path = mUnit.ConnectedUnitPath(name);
    if (path.size() >= size_t(kPathSize))
        return false;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The popups

int cCopyResetBackend::GridType(int mode, int input, int zone, int way, int mixes)
{
    // DecodeGridType is the inverse and needs the same mixes. With 16 mixes, zone 4, way 1, mode 2
    // and no input, x is 0 * 32 + 5 = 5 and the result 1280 + 64 + 2 = 1346. Adding one lets -1,
    // meaning none, be stored as 0.
    const int x = (input + 1) * 2 * mixes + zone + 1;
    return 256 * x + 32 * (way + 1) + mode;
}

bool cCopyResetBackend::DecodeGridType(int gridType, int mixes, int& mode, int& input, int& zone, int& way)
{
    if (gridType < 0 || mixes <= 0)
        return false;
    mode = gridType & 31;
    way = ((gridType >> 5) & 7) - 1;
    // From 1346 with 16 mixes: mode 2, way 2 - 1 = 1, x = 5, input 5 / 32 - 1 = -1, zone 5 - 1 =
    // 4. A zone plus one is at most mixes, below the factor 2 * mixes, so it cannot spill into the
    // input.
    const int x = gridType >> 8;
    input = x / (2 * mixes) - 1;
    zone = x % (2 * mixes) - 1;
    return ValidMode(mode);
}

// The six creators differ in direction and location alone; -1 marks a part that is not used. A
// "from" popup picks one source for the given channel, a "to" popup picks targets for it. A
// refused request returns null.
cGridSelectionTabsBackend* cCopyResetBackend::createInputCopyFromGridSelection(int Input, int mode)
{
    return createCopyGridSelection(mode, true, Input, -1, -1);
}

cGridSelectionTabsBackend* cCopyResetBackend::createInputCopyToGridSelection(int Input, int mode)
{
    return createCopyGridSelection(mode, false, Input, -1, -1);
}

cGridSelectionTabsBackend* cCopyResetBackend::createZoneCopyFromGridSelection(int Zone, int mode)
{
    return createCopyGridSelection(mode, true, -1, Zone, -1);
}

cGridSelectionTabsBackend* cCopyResetBackend::createZoneCopyToGridSelection(int Zone, int mode)
{
    return createCopyGridSelection(mode, false, -1, Zone, -1);
}

cGridSelectionTabsBackend* cCopyResetBackend::createZoneWayCopyFromGridSelection(int Zone, int Way, int mode)
{
    return createCopyGridSelection(mode, true, -1, Zone, Way);
}

cGridSelectionTabsBackend* cCopyResetBackend::createZoneWayCopyToGridSelection(int Zone, int Way, int mode)
{
    return createCopyGridSelection(mode, false, -1, Zone, Way);
}

cGridSelectionTabsBackend* cCopyResetBackend::createCopyGridSelection(int mode, bool from, int input, int zone, int way)
{
    const int inputs = mUnit.unitNumberOfInputs();
    const int mixes = mUnit.unitNumberOfMixes();
    // The popup's number must carry its location back: refused where it cannot.
    const bool inputOk = input < 0 || input < inputs;
    const bool zoneOk = zone < 0 || zone < mixes;
    const bool wayOk = way < 0 || (zone >= 0 && way < NumberOfWays(zone) && way < kMaxWays);
    if (!ValidMode(mode) || mixes <= 0 || !inputOk || !zoneOk || !wayOk || (input >= 0 && zone >= 0)) {
        DEBUG_ERR_TRACE("Copy popup refused: mode %d, input %d, zone %d, way %d", mode, input, zone, way);
        return nullptr;
    }

    // 1. Tabs.
    bool showInputs = input >= 0;
    bool showZones = zone >= 0;
    bool wantWays = way >= 0;
    // These three objects exist on inputs and zones alike, so settings may be copied across the
    // two.
    if (mode == CHANNEL_COPY_PEQ || mode == CHANNEL_COPY_COMP || mode == CHANNEL_COPY_DELAY)
        showInputs = showZones = true;
    if (mode == CHANNEL_COPY_DELAY || mode == CHANNEL_COPY_LIMITER || mode == CHANNEL_COPY_GEQ)
        wantWays = true;
    // The ways tab is left out when no zone in use has a crossover way, even for modes that want
    // it.
    const int zonesInUse = mUnit.numberOfZones();
    bool anyWays = false;
    for (int z = 0; z < zonesInUse; ++z)
        anyWays = anyWays || NumberOfWays(z) > 0;
    const bool showWays = wantWays && anyWays;

    // 2. Initial tab.
    int initialTab = 0;
    // Tabs stand in the order inputs, zones, ways. With all three shown, zone 4 opens tab 1 and a
    // way of zone 4 opens tab 2; without the inputs tab these become 0 and 1.
    if (showInputs && showZones)
        initialTab = zone < 0 ? 0 : way < 0 ? 1 : 2;
    else
        initialTab = (zone >= 0 && way >= 0 && showZones) ? 1 : 0;

    // 3. Title; 4. number; 5. the tabs object.
    const QString title =
        QString::fromLatin1(kTitlePrefixes[mode]) +
        (from ? QStringLiteral("Select location to copy from") : QStringLiteral("Select locations to copy to"));
    const int gridType = GridType(mode, input, zone, way, mixes);
    auto* tabs = new cGridSelectionTabsBackend(
        nullptr, gridType, from ? nGridSelectionMode::eSingleSelection : nGridSelectionMode::eMultipleSelection, title,
        this, initialTab, QString(), false, -1, -1, kPopupWidth, kPopupHeight);

    // 6. and 7. Pages and items.
    QList<cGridSelectionBackend*> pages;
    // n counts from 1: a stereo left channel 3 named Choir is labelled "3/4: Choir".
    const auto label = [](int n, bool pair, const QString& name) {
        return (pair ? QStringLiteral("%1/%2").arg(n).arg(n + 1) : QString::number(n)) + QStringLiteral(": ") + name;
    };
    if (showInputs) {
        auto* page = new cGridSelectionBackend(tabs, QStringLiteral("Inputs"), kColumns, kItemWidth, kItemHeight,
                                               QString(), true);
        QList<cGridSelectionBackendItem*> items;
        for (int i = 0; i < inputs; ++i) {
            const QObject* strip = mUnit.inputChannelBackend(i);
            const bool right = ChannelFlag(strip, "isStereoRHS");
            // The item's two numbers are read back by LocationOfItem: the channel index, then the
            // kind, 0 for an input, 1 for a zone, way + 2 for a way. A stereo right half still
            // gets an item, hidden and not selectable, so the position in the list stays the
            // channel index.
            auto* item = new cGridSelectionBackendItem(
                page, right ? QString() : label(i + 1, ChannelFlag(strip, "isStereoLHS"), ChannelName(strip)), i, 0);
            if (right) {
                item->SetVisible(false);
                item->SetSelectable(false);
            } else {
                item->SetSelectable(i != input);
            }
            items.append(item);
        }
        page->SetItems(items);
        pages.append(page);
    }
    if (showZones) {
        auto* page = new cGridSelectionBackend(tabs, QStringLiteral("Zones"), kColumns, kItemWidth, kItemHeight,
                                               QString(), true);
        QList<cGridSelectionBackendItem*> items;
        for (int z = 0; z < zonesInUse; ++z) {
            const QObject* strip = mUnit.zoneChannelBackend(z);
            const bool right = ChannelFlag(strip, "isStereoRHS");
            auto* item = new cGridSelectionBackendItem(
                page, right ? QString() : label(z + 1, ChannelFlag(strip, "isStereoLHS"), ChannelName(strip)), z, 1);
            if (right) {
                item->SetVisible(false);
                item->SetSelectable(false);
            } else {
                // For a popup opened from a way its whole zone stays selectable; it is blocked
                // just when the zone itself is the popup's channel.
                item->SetSelectable(!(z == zone && way < 0));
            }
            items.append(item);
        }
        page->SetItems(items);
        pages.append(page);
    }
    if (showWays) {
        auto* page = new cGridSelectionBackend(tabs, QStringLiteral("XOver Ways"), kColumns, kWayItemWidth, kItemHeight,
                                               QString(), true);
        QList<cGridSelectionBackendItem*> items;
        for (int z = 0; z < zonesInUse; ++z) {
            const QObject* strip = mUnit.zoneChannelBackend(z);
            // Right halves are left out altogether here; copying to the left one reaches the
            // partner's way through GetStereoRHSLocation.
            if (!strip || ChannelFlag(strip, "isStereoRHS"))
                continue;
            const QString zoneText = label(z + 1, ChannelFlag(strip, "isStereoLHS"), ChannelName(strip));
            for (int w = 0; w < std::min(NumberOfWays(z), kMaxWays); ++w) {
                auto* item =
                    new cGridSelectionBackendItem(page, zoneText + QStringLiteral(" X%1").arg(w + 1), z, w + 2);
                item->SetSelectable(!(z == zone && w == way));
                items.append(item);
            }
        }
        page->SetItems(items);
        pages.append(page);
    }
    tabs->SetGrids(pages);
    return tabs;
}

bool cCopyResetBackend::LocationOfItem(int param1, int param2, sCopyResetLocation& location) const
{
    // The kind number 4 means way index 2. The zone's way count is read now, so a way removed
    // since the popup opened fails the final check.
    if (param2 == 0)
        location = sCopyResetLocation::Input(param1);
    else if (param2 == 1)
        location = sCopyResetLocation::Zone(param1, 0);
    else if (param2 >= 2 && param1 >= 0)
        location = sCopyResetLocation::Way(param1, param2 - 2, NumberOfWays(param1));
    else
        return false;
    return IsValidLocation(location);
}

// False means the number leads to no usable location. True with hasOwn false means a popup that
// was opened for no particular channel.
bool cCopyResetBackend::OwnLocation(int gridType, int& mode, sCopyResetLocation& own, bool& hasOwn) const
{
    int input = -1;
    int zone = -1;
    int way = -1;
    if (!DecodeGridType(gridType, mUnit.unitNumberOfMixes(), mode, input, zone, way))
        return false;
    hasOwn = true;
    if (input >= 0)
        own = sCopyResetLocation::Input(input);
    else if (zone >= 0 && way >= 0)
        own = sCopyResetLocation::Way(zone, way, NumberOfWays(zone));
    else if (zone >= 0)
        own = sCopyResetLocation::Zone(zone, NumberOfWays(zone));
    else
        hasOwn = false;
    return !hasOwn || IsValidLocation(own);
}

// Answers a "from" popup: the chosen item is the source and the popup's own channel the target.
// Without an own channel the target list stays empty and ApplyCopyObject refuses it.
void cCopyResetBackend::gridItemChosen(int gridType, int param1, int param2)
{
    int mode = 0;
    sCopyResetLocation own;
    bool hasOwn = false;
    sCopyResetLocation chosen;
    if (!OwnLocation(gridType, mode, own, hasOwn) || !LocationOfItem(param1, param2, chosen)) {
        DEBUG_ERR_TRACE("Copy refused: popup %d, item %d, %d names no location", gridType, param1, param2);
        return;
    }
    std::vector<sCopyResetLocation> targets;
    if (hasOwn)
        targets.push_back(own);
    ApplyCopyMode(chosen, targets, mode);
}

// Answers a "to" popup: the own channel is the source. items holds pairs, so 2, 0, 5, 0 names the
// inputs with index 2 and 5. One pair that names no location refuses the whole copy, as nothing is
// queued until the loop is done.
void cCopyResetBackend::gridItemsChosen(int gridType, QList<int> items)
{
    int mode = 0;
    sCopyResetLocation own;
    bool hasOwn = false;
    if (!OwnLocation(gridType, mode, own, hasOwn) || !hasOwn || items.size() % 2 != 0) {
        DEBUG_ERR_TRACE("Copy refused: popup %d with %d item numbers", gridType, int(items.size()));
        return;
    }
    std::vector<sCopyResetLocation> targets;
    for (int i = 0; i < items.size(); i += 2) {
        sCopyResetLocation chosen;
        if (!LocationOfItem(items[i], items[i + 1], chosen)) {
            DEBUG_ERR_TRACE("Copy refused: popup %d, item %d, %d names no location", gridType, items[i], items[i + 1]);
            return;
        }
        targets.push_back(chosen);
    }
    ApplyCopyMode(own, targets, mode);
}

// ---------------------------------------------------------------------------------------------
// Copy and reset requests

void cCopyResetBackend::ApplyCopyMode(const sCopyResetLocation& source, const std::vector<sCopyResetLocation>& targets,
                                      int mode)
{
    eChannelCopyResetObject primary = OBJECT_NONE;
    eChannelCopyResetObject secondary = OBJECT_NONE;
    if (!GetPrimaryAndSecondaryObjectForMode(mode, primary, secondary, false)) {
        DEBUG_ERR_TRACE("Copy refused: mode %d", mode);
        return;
    }
    std::vector<sCopyResetLocation> expanded;
    // target has to be a copy, since GetStereoRHSLocation changes it. A left target 4 adds 4 and
    // 5, and both halves receive the one source's settings.
    for (sCopyResetLocation target : targets) {
        expanded.push_back(target);
        if (GetStereoRHSLocation(target))
            expanded.push_back(target);
    }
    ApplyCopyObject(source, expanded, primary);
    if (secondary != OBJECT_NONE)
        ApplyCopyObject(source, expanded, secondary);
}

void cCopyResetBackend::ApplyResetMode(const sCopyResetLocation& location, int mode)
{
    eChannelCopyResetObject primary = OBJECT_NONE;
    eChannelCopyResetObject secondary = OBJECT_NONE;
    if (!GetPrimaryAndSecondaryObjectForMode(mode, primary, secondary, true)) {
        DEBUG_ERR_TRACE("Reset refused: mode %d", mode);
        return;
    }
    sCopyResetLocation partner = location;
    const bool stereo = GetStereoRHSLocation(partner);
    for (eChannelCopyResetObject object : {primary, secondary}) {
        if (object == OBJECT_NONE)
            continue;
        ApplyResetObject(location, object);
        if (stereo)
            ApplyResetObject(partner, object);
    }
}

void cCopyResetBackend::ApplyCopyObject(const sCopyResetLocation& source,
                                        const std::vector<sCopyResetLocation>& targets, eChannelCopyResetObject object)
{
    // path is scratch space: building it shows that the location has such an object. BeginAction
    // and SeekCurrentTargets build it again without testing the result, so an action must not be
    // queued unless these checks passed.
    char path[kPathSize];
    // Without a target the delivery would wait for ever and hold every later action.
    if (targets.empty()) {
        DEBUG_ERR_TRACE("Copy refused: no target");
        return;
    }
    if (!IsValidLocation(source) || !SetObjectPath(path, source, object)) {
        DEBUG_ERR_TRACE("Copy refused: the source location has no object %d", int(object));
        return;
    }
    for (const sCopyResetLocation& target : targets)
        if (!IsValidLocation(target) || !SetObjectPath(path, target, object)) {
            DEBUG_ERR_TRACE("Copy refused: a target location has no object %d", int(object));
            return;
        }
    Queue({source, targets, false, object});
}

void cCopyResetBackend::ApplyResetObject(const sCopyResetLocation& location, eChannelCopyResetObject object)
{
    char path[kPathSize];
    if (!IsValidLocation(location) || !SetObjectPath(path, location, object)) {
        DEBUG_ERR_TRACE("Reset refused: the location has no object %d", int(object));
        return;
    }
    Queue({location, {}, true, object});
}

void cCopyResetBackend::resetInputElement(int WhichInput, int mode)
{
    ApplyResetMode(sCopyResetLocation::Input(WhichInput), mode);
}

// A zone or way whose form reports that it is no GEQ is reset as CHANNEL_COPY_PEQ2. Without a form
// the mode stays as asked.
int cCopyResetBackend::ResetGEQMode(QObject* geqForm, int mode) const
{
    if (mode == CHANNEL_COPY_GEQ && geqForm && !geqForm->property("unitTypeIsGEQ").toBool())
        return CHANNEL_COPY_PEQ2;
    return mode;
}

void cCopyResetBackend::resetZoneElement(int WhichZone, int mode)
{
    const QObject* zone = mUnit.zoneChannelBackend(WhichZone);
    QObject* form = zone ? qvariant_cast<QObject*>(zone->property("geqFormBackend")) : nullptr;
    ApplyResetMode(sCopyResetLocation::Zone(WhichZone, 0), ResetGEQMode(form, mode));
}

void cCopyResetBackend::resetWayElement(int WhichZone, int WhichWay, int mode)
{
    const QObject* zone = mUnit.zoneChannelBackend(WhichZone);
    // Ways 0 to 3 have a GEQ form; a later way keeps the GEQ.
    QObject* form = nullptr;
    if (zone && WhichWay >= 0 && WhichWay <= 3) {
        // The property names count ways from 0: way 2 is read from xover2GEQFormBackend.
        const QByteArray name = "xover" + QByteArray::number(WhichWay) + "GEQFormBackend";
        form = qvariant_cast<QObject*>(zone->property(name.constData()));
    }
    ApplyResetMode(sCopyResetLocation::Way(WhichZone, WhichWay, NumberOfWays(WhichZone)), ResetGEQMode(form, mode));
}

// ---------------------------------------------------------------------------------------------
// Carrying out the queue (poll lock held)

void cCopyResetBackend::Queue(sAction action)
{
    cPollLockGuard lock;
    if (!IsRegistered())
        return;
    mActions.push_back(std::move(action));
    // While an action runs the new one just waits; NextAction begins it later.
    if (mState == STATE_IDLE)
        BeginAction();
}

// The action stays at the front of the queue while it runs, since SeekCurrentTargets reads it
// again; NextAction removes it. The state is set before the search is sent, because it decides how
// the answer is read and that answer may come during the send.
void cCopyResetBackend::BeginAction()
{
    if (mActions.empty()) {
        mState = STATE_IDLE;
        return;
    }
    const sAction& action = mActions.front();
    mState = action.mReset ? STATE_RESET_SEEKING : STATE_COPY_SEEKING_SOURCE;
    char path[kPathSize];
    SetObjectPath(path, action.mSource, action.mObject);
    FindObject(path);
}

void cCopyResetBackend::NextAction()
{
    // Runs after success and failure alike, so a failed action does not block those behind it.
    mState = STATE_IDLE;
    if (!mActions.empty())
        mActions.pop_front();
    if (!mActions.empty())
        BeginAction();
}

void cCopyResetBackend::FindObject(const char* path)
{
    mSendMessage.SetLength(0);
    mSendMessage.SetConnectionId(0);
    mSendMessage.SetDestination(cRegistryRouter::kRouterHandle);
    mSendMessage.SetSource(mHandle);
    mSendMessage.SetMethod(M_REG_FIND_OBJECT);
    mSendMessage.AppendDataBufferString(path);
    SyscallSendMessage(mSendMessage);
}

void cCopyResetBackend::SeekCurrentTargets()
{
    mAwaitedReplies = 0;
    if (mActions.empty())
        return;
    // Copied: the answers to these searches may come back before the last one is sent.
    const sAction action = mActions.front();
    // Set before the first search goes out, because FoundObject counts down as answers arrive; set
    // later, an early answer could end the action too soon.
    mAwaitedReplies = int(action.mTargets.size());
    for (const sCopyResetLocation& target : action.mTargets) {
        char path[kPathSize];
        SetObjectPath(path, target, action.mObject);
        FindObject(path);
    }
}

// Nothing in an answer is compared with a request: mState decides what it means, which is why one
// action runs at a time. FoundObject takes the lock again, so one thread must be able to hold it
// twice.
void cCopyResetBackend::EntrypointMessage(cVNNetMessage& message)
{
    cPollLockGuard lock;
    switch (message.GetMethod()) {
    case M_REPLY_OK:
        if (mState == STATE_COPY_AWAITING_STORE) {
            // The source's answer becomes the message for the targets: the payload is kept, source
            // and method are rewritten here, connection and destination for each target found in
            // FoundObject.
            mStoredMessage = message;
            mStoredMessage.SetSource(mHandle);
            mStoredMessage.SetMethod(M_ALL_SET_CURRENT_STORE);
            mState = STATE_COPY_DELIVERING;
            SeekCurrentTargets();
        } else if (message.GetLength() < 2) {
            // A find answer without its handle finds nothing.
            FoundObject(0xFFFF, 0xFFFF);
        } else {
            FoundObject(message.GetConnectionId(), message.GetDataBufferUWORD(0));
        }
        return;
    case M_REPLY_FAIL:
        // A refused store ends the action before a target is touched. A failed search goes on as
        // not found, so the count of awaited answers still runs down.
        if (mState == STATE_COPY_AWAITING_STORE)
            NextAction();
        else
            FoundObject(0xFFFF, 0xFFFF);
        return;
    default: cNetObject::EntrypointMessage(message); return;
    }
}

void cCopyResetBackend::FoundObject(UWORD connection, UWORD handle)
{
    cPollLockGuard lock;
    const bool found = connection != 0xFFFF;
    switch (mState) {
    case STATE_RESET_SEEKING:
        if (found) {
            mSendMessage.SetLength(0);
            mSendMessage.SetConnectionId(connection);
            mSendMessage.SetDestination(handle);
            mSendMessage.SetSource(mHandle);
            mSendMessage.SetMethod(M_ALL_COPY_DEFAULT_TO_CURRENT_STORE);
            SyscallSendMessage(mSendMessage);
        }
        // No answer to the reset is awaited; the next action starts whether or not the object was
        // found.
        NextAction();
        break;
    case STATE_COPY_SEEKING_SOURCE:
        if (!found) {
            NextAction();
            break;
        }
        // Set before the send, so an early answer is taken as the store and not as a search
        // result.
        mState = STATE_COPY_AWAITING_STORE;
        mSendMessage.SetLength(0);
        mSendMessage.SetConnectionId(connection);
        mSendMessage.SetDestination(handle);
        mSendMessage.SetSource(mHandle);
        mSendMessage.SetMethod(M_ALL_GET_CURRENT_STORE);
        SyscallSendMessage(mSendMessage);
        break;
    case STATE_COPY_DELIVERING:
        if (found) {
            mStoredMessage.SetConnectionId(connection);
            mStoredMessage.SetDestination(handle);
            mStoredMessage.ResetReadPosition();
            // A copy is sent, so the stored message stays whole for the next target.
            cVNNetMessage copy(mStoredMessage);
            SyscallSendMessage(copy);
        }
        // Missing targets count as well: three targets need three answers, found or not, before
        // the next action begins.
        if (--mAwaitedReplies <= 0)
            NextAction();
        break;
    // An answer that arrives when idle, for example after the release, is ignored.
    default: break;
    }
}
