#pragma once

// What the insert and source popups of the input and zone strips share: reading and changing
// patches through the channel-mapper manager, the status of an output destination towards a
// source, the cells' texts, dimming and hover texts, the confirmation before a send takes an
// output, and the pages of outputs and of input sources. GUI thread.

#include "Common/ChannelMapper/AudioSource.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <vector>

class cConnectedUnit;
class cGridSelectionBackend;
class cGridSelectionBackendItem;
class cGridSelectionTabsBackend;
class QObject;

namespace nPatchPopups {

constexpr int kMinimumWidth = 200;
constexpr int kMinimumHeight = 100;
/// Channels of each Tether and I/O port patch type.
constexpr int kRemoteChannels = 128;
/// The line a send popup's title ends with.
inline const QString kSendHint = QStringLiteral("\n(*: currently assigned elsewhere)");

/// The source a destination (patch type, index) carries; no source without a channel mapper.
sAudioSource SourceOf(const cConnectedUnit& unit, int patchType, int index);
/// Patches a destination through the channel-mapper manager (which refuses bad numbers).
void Patch(const cConnectedUnit& unit, int patchType, int index, const sAudioSource& source);
/// How many destinations of an output patch type the unit has (local, Tether, I/O port and
/// echo-canceller outputs); 0 for any other type.
int OutputCount(const cConnectedUnit& unit, int patchType);
/// The first destination, in the order of patchTypes and then of index, carrying source.
bool FindDestination(const cConnectedUnit& unit, const sAudioSource& source, const std::vector<int>& patchTypes,
                     int& patchType, int& index);
/// Every destination of patchTypes that carries source goes to no source.
void RemoveFromDestinations(const cConnectedUnit& unit, const sAudioSource& source, const std::vector<int>& patchTypes);
/// Whether a send popup offers destination (patchType, index): a local, I/O port or (with a Tether
/// link) Tether output, or with withAEC an echo-canceller output, within the unit's count.
bool OffersOutput(const cConnectedUnit& unit, int patchType, int index, bool withAEC);
/// The output lists of an insert send: where a label is looked for (and what unassigning
/// clears), and what counts as assigned (no echo-canceller outputs).
const std::vector<int>& LabelOutputs();
const std::vector<int>& AssignedOutputs();

/// The state of a destination towards source: whether it is there (Available), whether another
/// source holds it (Assigned, with Text saying which; a zone or crossover-way source that no
/// longer exists does not count). True when the destination carries a source and it is source.
bool DestinationStatus(const cConnectedUnit& unit, const sAudioSource& source, int patchType, int index,
                       bool& Available, bool& Assigned, QString& Text);

/// A send popup's cell (param1 patch type, param2 index) towards the send source: its number with
/// "*" when another source holds it, dimmed when absent, and the hover text saying so.
void UpdateSendCell(const cConnectedUnit& unit, cGridSelectionBackendItem& cell, const sAudioSource& send);
/// A source cell (param1 source type, param2 number): only I/O port and Tether inputs change,
/// dimmed with "<label>: Unavailable" while absent.
void UpdateSourceCell(const cConnectedUnit& unit, cGridSelectionBackendItem& cell);
/// The warning asked before send takes destination (patchType, index); empty when none is needed
/// (also for the "Unassigned" choice, patch type -1).
QString SendConfirmation(const cConnectedUnit& unit, const sAudioSource& send, int patchType, int index);

/// A send popup of grid type gridType: a page per output kind (Tether outputs with a Tether link,
/// echo-canceller outputs only when withAEC), opening on the first page carrying send, or on the
/// first page with "Unassigned" active when none does. Cells pass through the result object's
/// updateGridItem(cell, gridType); the popup follows the patch tables.
cGridSelectionTabsBackend* SendPopup(const cConnectedUnit& unit, const QString& title, int gridType,
                                     QObject* resultObject, const sAudioSource& send, bool withAEC);

/// A page of input sources of one type: numbers 0 .. count - 1, in the stereo form only even
/// numbers labelled "%1/%2"; monoColumns/stereoColumns with the cell sizes given. Cells carrying
/// highlighted are highlighted; I/O port and Tether cells are passed through the result object's
/// updateGridItem(cell, gridType) at once.
struct sSourcePage
{
    QString title;
    int sourceType;
    int count;
    int monoColumns;
    int monoWidth;
    int stereoColumns;
    int stereoWidth;
    int height;
};
cGridSelectionBackend* SourcePage(cGridSelectionTabsBackend* popup, const sSourcePage& page, bool stereo,
                                  const sAudioSource& highlighted, QObject* resultObject, int gridType);
/// The pages of local, Tether (with the link) and I/O port inputs of a return popup.
QList<sSourcePage> ReturnSourcePages(const cConnectedUnit& unit);
/// The initial tab of a return popup by the current source: Tether inputs 1, I/O port inputs
/// after the Tether page; anything else (no source, a local input, an echo-canceller output,
/// which has no page of its own) the first tab.
int ReturnInitialTab(const cConnectedUnit& unit, const sAudioSource& current);
/// Keeps the popup's cells following patch changes.
void FollowPatches(const cConnectedUnit& unit, cGridSelectionTabsBackend* popup);

} // namespace nPatchPopups
