// The system manager's grid selections: scenes, tracks, numbers and the output polarity grid with
// its result.
#include "SystemManager/App/SystemManager.h"

#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/Playback/AudioPlaybackBackend.h"
#include "SystemManager/Rooms/RoomsBackend.h"
#include "SystemManager/Scenes/SceneManagerBackend.h"
#include "VNNet/Core/DebugTrace.h"

namespace {

constexpr int kNumberedItemWidth = 60;
constexpr int kNumberedItemHeight = 35;
constexpr int kNumberedMinimumHeight = 100;
constexpr int kPolarityMinimumWidth = 200;
constexpr int kPolarityMinimumHeight = 100;
// Serves both as the hub capacity of the tether and I/O port groups and as the number of items on
// their pages, so each item shown on those pages has an output in the hub.
constexpr int kPortOutputs = 128;
// With 50 scenes to a page, the ten pages cover the scene indexes 0 to 499.
constexpr int kScenePages = 10;
constexpr int kScenesPerPage = 50;
constexpr int kTracksPerPage = 32;

// Ties a patch type to its run of consecutive methods in the polarity hub. Output i of the group
// is method base + i, valid for i from 0 to capacity - 1.
struct sPolarityGroup
{
    cChannelMapperDiscovery::ePatchType type;
    int base;     // the hub's method of the group's first output
    int capacity; // outputs the hub has for the group
};

// The groups adjoin without gaps: 4096 + 12 = 4108 and 4108 + 128 = 4236, so the last method is
// 4363. A larger capacity in one group needs higher bases in those after it, or two outputs would
// share a method.
constexpr sPolarityGroup kPolarityGroups[] = {
    {cChannelMapperDiscovery::PATCH_TYPE_LOCAL_OUTPUT, 4096, 12},
    {cChannelMapperDiscovery::PATCH_TYPE_TETHER_OUTPUT, 4108, kPortOutputs},
    {cChannelMapperDiscovery::PATCH_TYPE_IO_PORT_OUTPUT, 4236, kPortOutputs},
};

// Takes a plain int because grid results carry the patch type as a number. Null means that the
// type has no polarity outputs, which callers use as a filter.
const sPolarityGroup* PolarityGroup(int patchType)
{
    for (const sPolarityGroup& group : kPolarityGroups)
        if (group.type == patchType)
            return &group;
    return nullptr;
}

} // namespace

namespace {
// Null both when there is no scene manager and when its name backend is of another class, so
// callers need just one test.
const cSceneNameBackend* SceneNames(const cSceneManagerBackend* scenes)
{
    return scenes ? qobject_cast<const cSceneNameBackend*>(scenes->sceneNameBackend()) : nullptr;
}
} // namespace

// Without a name backend the name is empty, whereas SceneLabel() falls back to a number.
QString cSystemManager::SceneName(int scene) const
{
    const cSceneNameBackend* names = SceneNames(mGraph.SceneManagerBackend());
    return names ? names->sceneNameForIndex(scene) : QString();
}

QString cSystemManager::SceneLabel(int scene) const
{
    const cSceneNameBackend* names = SceneNames(mGraph.SceneManagerBackend());
    // Scene indexes start at 0 and the numbers shown at 1, so scene 0 without a name backend is
    // labelled "1".
    return names ? names->sceneLabelForIndex(scene) : QString::number(scene + 1);
}

// Builds the scene pages in tabs of 50, the items carrying the scene index as their value. Unless
// empty scenes are wanted, a page without any scene data is left out altogether.
cGridSelectionTabsBackend* cSystemManager::createSceneGridSelection(QString title, QObject* resultObject, int gridType,
                                                                    int currentScene, bool withNoneChoice,
                                                                    bool noneChoiceActive, bool includeEmptyScenes,
                                                                    bool multipleSelection)
{
    const auto mode =
        multipleSelection ? nGridSelectionMode::eMultipleSelectionSingleParam : nGridSelectionMode::eSingleSelection;
    auto* tabs = new cGridSelectionTabsBackend(nullptr, gridType, mode, title, resultObject, 0,
                                               withNoneChoice ? QStringLiteral("None") : QString(), noneChoiceActive,
                                               -1, -1, 200, 100);
    const cSceneManagerBackend* scenes = mGraph.SceneManagerBackend();
    const auto* names = scenes ? qobject_cast<const cSceneNameBackend*>(scenes->sceneNameBackend()) : nullptr;
    // Without a scene manager no scene counts as having data, so pages then appear only if
    // includeEmptyScenes is set.
    const auto hasData = [scenes](int scene) { return scenes && scenes->sceneHasData(scene); };
    QList<cGridSelectionBackend*> pages;
    for (int k = 0; k < kScenePages; ++k) {
        // For currentScene 120 the match is k = 2, scenes 100 to 149. If one of the two earlier
        // pages was left out, pages.size() is 1 there, which is the tab's real position, while k
        // would be one too far.
        const int first = k * kScenesPerPage;
        // Set before the empty-page rule: a skipped current page names the next page added.
        if (currentScene >= first && currentScene < first + kScenesPerPage)
            tabs->SetInitialTab(pages.size());
        bool anyData = false;
        // Ends at the first scene with data, since one is enough to keep the page.
        for (int v = first; v < first + kScenesPerPage && !anyData; ++v)
            anyData = hasData(v);
        if (!includeEmptyScenes && !anyData)
            continue;
        auto* page = new cGridSelectionBackend(tabs, QStringLiteral("%1-%2").arg(first + 1).arg(first + kScenesPerPage),
                                               5, 150, 30, QString(), true);
        QList<cGridSelectionBackendItem*> items;
        for (int v = first; v < first + kScenesPerPage; ++v) {
            const QString text = names ? names->sceneLabelForIndex(v) : QString::number(v + 1);
            auto* item = new cGridSelectionBackendItem(page, text, v, 0);
            // A page kept for one filled scene still lists its empty ones, so that the scenes keep
            // their places in the grid, but those cannot be picked.
            item->SetSelectable(includeEmptyScenes || hasData(v));
            // With multiple selection there is no single current scene, so nothing is highlighted.
            item->SetHighlighted(!multipleSelection && v == currentScene);
            items.append(item);
        }
        page->SetItems(items);
        pages.append(page);
    }
    tabs->SetGrids(pages);
    return tabs;
}

// Copies out index and name, so callers hold no pointers to tracks. The list is empty when there
// is no playback backend.
QList<QPair<int, QString>> cSystemManager::PlaybackTracks() const
{
    QList<QPair<int, QString>> list;
    if (const cAudioPlaybackBackend* playback = mGraph.AudioPlaybackBackend()) {
        for (const cAudioPlaybackTrack* track : playback->Tracks())
            list.append({track->uniqueIndex(), track->name()});
    }
    return list;
}

bool cSystemManager::PlaybackSplitMono() const
{
    const cAudioPlaybackBackend* playback = mGraph.AudioPlaybackBackend();
    return playback && playback->splitMono();
}

// Null when the graph has no such backend or it is of another class; callers must test the result.
cRoomsBackend* cSystemManager::Rooms() const
{
    return qobject_cast<cRoomsBackend*>(roomsBackend());
}

// Pages follow the order of the track list, 32 to a page, but tracks are identified by their
// unique index and not by their position. CurrentUniqueIndex is matched in the same way.
cGridSelectionTabsBackend* cSystemManager::createTrackGridSelection(QObject* ResultObject, int GridID,
                                                                    int CurrentUniqueIndex)
{
    QList<cAudioPlaybackTrack*> tracks;
    if (const cAudioPlaybackBackend* playback = mGraph.AudioPlaybackBackend())
        tracks = playback->Tracks();
    const int n = tracks.size();
    // Rounds up: 32 tracks give 1 page and 33 give 2. No tracks still give one page, which is
    // needed to show the "No tracks available" text.
    const int pageCount = n == 0 ? 1 : (n - 1) / kTracksPerPage + 1;
    // Stays at the first tab if no track has the current index. A match at position 40 gives 40 /
    // 32 = 1, the second tab.
    int initialTab = 0;
    for (int t = 0; t < n; ++t) {
        if (tracks[t]->uniqueIndex() == CurrentUniqueIndex) {
            initialTab = t / kTracksPerPage;
            break;
        }
    }
    auto* tabs = new cGridSelectionTabsBackend(nullptr, GridID, nGridSelectionMode::eSingleSelection,
                                               QStringLiteral("Select track"), ResultObject, initialTab, QString(),
                                               false, -1, -1, 250, 150);
    // A short list gets fewer columns: 2 tracks stand in one, 4 in two, and 5 or more in four.
    // With several pages it is four throughout, so the layout does not change between tabs.
    const int columns = pageCount > 1 ? 4 : (n < 3 ? 1 : (n < 5 ? 2 : 4));
    QList<cGridSelectionBackend*> pages;
    for (int p = 0; p < pageCount; ++p) {
        auto* page =
            new cGridSelectionBackend(tabs, QStringLiteral("Page %1").arg(p + 1), columns, 200, 30,
                                      p == 0 && n == 0 ? QStringLiteral("No tracks available") : QString(), true);
        QList<cGridSelectionBackendItem*> items;
        // The last page may be partly filled: with 40 tracks, page index 1 runs from 32 to 39.
        for (int t = p * kTracksPerPage; t < std::min(n, (p + 1) * kTracksPerPage); ++t) {
            const int unique = tracks[t]->uniqueIndex();
            auto* item = new cGridSelectionBackendItem(
                page, QStringLiteral("%1: %2").arg(unique).arg(tracks[t]->name()), unique, 0);
            item->SetHighlighted(unique == CurrentUniqueIndex);
            items.append(item);
        }
        page->SetItems(items);
        pages.append(page);
    }
    tabs->SetGrids(pages);
    return tabs;
}

cGridSelectionTabsBackend* cSystemManager::createGenericNumberedGridSelection(QObject* ResultObject, QString Title,
                                                                              int GridID, int Min, int Max, int Columns,
                                                                              int CurrentValue, bool EvenOnly,
                                                                              int MinWidth)
{
    auto* tabs =
        new cGridSelectionTabsBackend(nullptr, GridID, nGridSelectionMode::eSingleSelection, Title, ResultObject, 0,
                                      QString(), false, -1, -1, MinWidth, kNumberedMinimumHeight);
    auto* page =
        new cGridSelectionBackend(tabs, QString(), Columns, kNumberedItemWidth, kNumberedItemHeight, QString(), true);
    QList<cGridSelectionBackendItem*> items;
    // Counting starts at Min itself, so EvenOnly needs an even Min: 2 to 9 gives 2, 4, 6 and 8.
    const int step = EvenOnly ? 2 : 1;
    // The counter is 64 bits wide so that it can pass a Max at the top of the int range; an int
    // would overflow there instead of ending the loop. If Min is above Max, the page has no items.
    for (qint64 n = Min; n <= Max; n += step) {
        auto* item = new cGridSelectionBackendItem(page, QString::number(n), int(n), int(n));
        item->SetHighlighted(n == CurrentValue);
        items.append(item);
    }
    page->SetItems(items);
    tabs->SetGrids({page});
    return tabs;
}

// Takes the patch type as an int and returns a plain QObject. A number that belongs to no polarity
// group gives null.
QObject* cSystemManager::PolarityDriverForOutput(int patchType, int index) const
{
    return OutputPolarityDriver(cChannelMapperDiscovery::ePatchType(patchType), index);
}

// The one place where a patch type and a zero-based index become a hub method; both the grid and
// its result go through it. Callers must expect null for an unknown type, a missing hub or an
// index out of range.
cParamHubBoolDriver* cSystemManager::OutputPolarityDriver(cChannelMapperDiscovery::ePatchType patchType,
                                                          int index) const
{
    const sPolarityGroup* group = PolarityGroup(patchType);
    cParamHub* hub = mGraph.OutputPolarityHub();
    if (!group || !hub)
        return nullptr;
    // An index beyond its group would name another group's output.
    if (index < 0 || index >= group->capacity) {
        DEBUG_ERR_TRACE("Output polarity: output %d is outside patch type %d's %d outputs", index, int(patchType),
                        group->capacity);
        return nullptr;
    }
    // Tether output index 5, for example, is method 4108 + 5 = 4113.
    return hub->BoolDriverForParam(UWORD(group->base + index), false);
}

// Makes one page per patch type, preset to the present polarities. Each item carries its patch
// type and output index, the pair that gridItemsChanged() reads back, and this object is passed as
// the receiver of the result.
cGridSelectionTabsBackend* cSystemManager::createOutputPolaritySelection()
{
    auto* tabs =
        new cGridSelectionTabsBackend(nullptr, 0, nGridSelectionMode::eChangedOnly,
                                      QStringLiteral("Select which Outputs should have Polarities Inverted"), this, 0,
                                      QString(), false, -1, -1, kPolarityMinimumWidth, kPolarityMinimumHeight);
    struct sPage
    {
        cChannelMapperDiscovery::ePatchType type;
        int count;
        QString title;
    };
    QList<sPage> pages{{cChannelMapperDiscovery::PATCH_TYPE_LOCAL_OUTPUT, unitNumberOfLocalOutputs(),
                        QStringLiteral("Local Outputs")}};
    if (connectedUnitSupportsTether())
        pages.append(
            {cChannelMapperDiscovery::PATCH_TYPE_TETHER_OUTPUT, kPortOutputs, QStringLiteral("Tether Outputs")});
    pages.append(
        {cChannelMapperDiscovery::PATCH_TYPE_IO_PORT_OUTPUT, kPortOutputs, QStringLiteral("I/O Port Outputs")});

    QList<cGridSelectionBackend*> grids;
    for (const sPage& group : pages) {
        // Large groups get smaller tiles in more columns: 128 outputs make 8 rows of 16, while 12
        // make 3 rows of 4.
        const int columns = group.count > 64 ? 16 : (group.count > 16 ? 8 : 4);
        const int width = group.count > 64 ? 37 : 100;
        const int height = group.count > 64 ? 25 : 30;
        auto* page = new cGridSelectionBackend(tabs, group.title, columns, width, height, QString(), true);
        QList<cGridSelectionBackendItem*> items;
        for (int i = 0; i < group.count; ++i) {
            // An output without a driver is still listed, shown as not inverted.
            const cParamHubBoolDriver* driver = OutputPolarityDriver(group.type, i);
            // The label counts from 1, but the item carries the zero-based index that
            // OutputPolarityDriver() expects.
            items.append(new cGridSelectionBackendItem(page, QString::number(i + 1), int(group.type), i,
                                                       driver && driver->value()));
        }
        page->SetItems(items);
        grids.append(page);
    }
    tabs->SetGrids(grids);
    return tabs;
}

// arrayResult is a flat list of patch type and output index in turn, and boolResult[i] is the new
// state for the pair at 2 * i and 2 * i + 1. Three states with five numbers make two complete
// pairs, so two outputs are set and the third state is reported as ignored.
void cSystemManager::gridItemsChanged(int, QList<int> arrayResult, QList<bool> boolResult)
{
    // Pairs beyond the shorter list are not read.
    const int count = std::min(int(boolResult.size()), int(arrayResult.size() / 2));
    if (count < boolResult.size())
        DEBUG_ERR_TRACE("Output polarity: %d states for %d outputs; the rest are ignored", int(boolResult.size()),
                        count);
    for (int i = 0; i < count; ++i) {
        const int type = arrayResult[2 * i];
        // Tested before the cast, so only numbers known to be patch types are turned into the
        // enum.
        if (!PolarityGroup(type))
            continue;
        cParamHubBoolDriver* driver =
            OutputPolarityDriver(cChannelMapperDiscovery::ePatchType(type), arrayResult[2 * i + 1]);
        // Outputs that already have the wanted state are left alone, so the hub gets no needless
        // writes.
        if (driver && driver->value() != boolResult[i])
            driver->setValue(boolResult[i]);
    }
}
