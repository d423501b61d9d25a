/*
 * Shows which audio source feeds which patch point as a grid, and lets a click make or break a
 * patch. A mode call stores a patch type and a source type; RefreshCurrentMode turns these into
 * row and column headers plus one cell per patch point, and Place puts each cell where its point
 * meets its source. A click writes to the channel mapper and leaves the cells alone; they move
 * when the mapper reports the change through PatchSourceChanged. The mode fields,
 * mRowsArePatchPoints and mRowIndex are shared by drawing, hit testing and clicking, so a change
 * of layout must be carried through all three. The header popup is separate: it stores one source
 * or patch point and aims parameter hubs at the matching object.
 */
#include "SystemManager/Routing/IOGridBackend.h"

#include "Common/ChannelMapper/ChannelMapperBase.h"
#include "SystemManager/Channels/ChannelMapperManager.h"
#include "SystemManager/Channels/InputChannelBackend.h"
#include "SystemManager/Channels/ZoneChannelBackend.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Core/HubBackend.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/Core/SourceLabels.h"
#include "SystemManager/Routing/IOGridItems.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"

#include <QtCore/QTimer>

#include <algorithm>
#include <cmath>

namespace {

using ePatch = cChannelMapperDiscovery::ePatchType;

// Patch types.
constexpr int kInputChannels = cChannelMapperDiscovery::PATCH_TYPE_INPUT_CHANNEL;
// RefreshCurrentMode accepts output targets by the range kLocalOutputPoints to kAECPoints, and
// listen targets up to kIOPortOutputPoints, so the numeric order of these enum values matters.
constexpr int kLocalOutputPoints = cChannelMapperDiscovery::PATCH_TYPE_LOCAL_OUTPUT;
constexpr int kSerialOutputPoints = cChannelMapperDiscovery::PATCH_TYPE_IMX6_INPUT;
constexpr int kTetherOutputPoints = cChannelMapperDiscovery::PATCH_TYPE_TETHER_OUTPUT;
constexpr int kIOPortOutputPoints = cChannelMapperDiscovery::PATCH_TYPE_IO_PORT_OUTPUT;
constexpr int kAECPoints = cChannelMapperDiscovery::PATCH_TYPE_AEC_INPUT;
constexpr int kNoPatchPoint = cIOGridAxisItemBackend::kNoPatchType;
/// The serial I/O (recorder) inputs the grid shows: two, although the patch table holds more.
constexpr int kSerialPoints = 2;

// Input kinds (cConnectedUnit::AudioSourceInputType).
constexpr int kDigitalWithSRC = 1;
// Both kinds are handled as microphone preamps: the popup code tests for either one.
constexpr int kMicPreA = 2;
constexpr int kMicPreB = 3;

// The same pair type holds patch types in two tables and source types in the third, so a value
// means nothing without the table it came from.
struct sModeName
{
    const char* text;
    int value;
};

// Serves both zones and direct outs. The texts must equal those handed out by zoneTargetTypes,
// since Lookup compares the whole string, case included.
const sModeName kOutputNames[] = {{"Local Outputs", kLocalOutputPoints},
                                  {"Serial I/O", kSerialOutputPoints},
                                  {"Tether", kTetherOutputPoints},
                                  {"I/O Port", kIOPortOutputPoints},
                                  {"AEC", kAECPoints}};
// Has no AEC entry, so setForListenOut refuses that text; RefreshCurrentMode sets the same upper
// limit for listens.
const sModeName kListenNames[] = {{"Local Outputs", kLocalOutputPoints},
                                  {"Serial I/O", kSerialOutputPoints},
                                  {"Tether", kTetherOutputPoints},
                                  {"I/O Port", kIOPortOutputPoints}};
const sModeName kInputNames[] = {
    {"Local Inputs", AUDIO_SOURCE_LOCAL_INPUT},   {"Mix", AUDIO_SOURCE_MIXER_OUTPUT},
    {"Serial I/O", AUDIO_SOURCE_PLAYBACK},        {"SigGen", AUDIO_SOURCE_SIGNAL_GENERATOR},
    {"AEC", AUDIO_SOURCE_EXPANDER_MODULE_OUTPUT}, {"I/O Port", AUDIO_SOURCE_IO_PORT_INPUT},
    {"Tether", AUDIO_SOURCE_TETHER_INPUT}};

// Taking the array by reference lets the compiler supply its length. The -1 for an unknown text
// works because callers treat any negative value as a refusal, so no table may hold a negative
// value.
template <size_t N>
int Lookup(const sModeName (&names)[N], const QString& text)
{
    for (const sModeName& name : names)
        if (text == QLatin1String(name.text))
            return name.value;
    return -1;
}

// Accepts the same source types that kInputNames lists. A new source has to be added here, in that
// table and in SourceCount, whose default of 0 would otherwise leave the grid without source
// columns.
bool PatchableSource(int sourceType)
{
    switch (sourceType) {
    case AUDIO_SOURCE_LOCAL_INPUT:
    case AUDIO_SOURCE_MIXER_OUTPUT:
    case AUDIO_SOURCE_PLAYBACK:
    case AUDIO_SOURCE_SIGNAL_GENERATOR:
    case AUDIO_SOURCE_EXPANDER_MODULE_OUTPUT:
    case AUDIO_SOURCE_IO_PORT_INPUT:
    case AUDIO_SOURCE_TETHER_INPUT: return true;
    default: return false;
    }
}

// Fills the number into an object name. With "%02d" a 7 becomes "07", while 112 keeps its three
// digits.
std::string GridPopupObject(const char* format, int number)
{
    return QString::asprintf(format, number).toStdString();
}

} // namespace

cIOGridBackend::cIOGridBackend(cConnectedUnit& unit)
    : cQObjectCppOwned(unit.BackendParent())
    , cNetObjectOwner(this)
    , mUnit(unit)
    , mLeftAxis(new cQmlObjectListModel<cIOGridLeftAxisItemBackend>(this))
    , mTopAxis(new cQmlObjectListModel<cIOGridTopAxisItemBackend>(this))
    , mRefreshTimer(new QTimer(this))
{
    {
        // The lock is held just while the hubs are made; the inner braces release it before the
        // drivers are fetched and the signals connected.
        cPollLockGuard lock;
        mMicPreHub = MakeParamHub("SM IO PopupMicPre Hub", nullptr, 6, false, false);
        mSRCBypassHub = MakeParamHub("SM IO PopupSRCBypass Hub", nullptr, 1, false, false);
        mDigOutHub = MakeParamHub("SM IO PopupDigOut Hub", nullptr, 1, false, false);
    }
    // The drivers are fetched once and kept. Opening a popup retargets the hub behind them, and
    // the popup getters decide whether a driver is handed out or null.
    mMicPrePad = mMicPreHub->BoolDriverForParam(kMicPrePad, false);
    mMicPre48V = mMicPreHub->BoolDriverForParam(kMicPre48V, false);
    mMicPreGain = mMicPreHub->CCDriverForParam(kMicPreGain, kMicPreGainMin, kMicPreGainMax, false, false);
    mSRCBypass = mSRCBypassHub->BoolDriverForParam(kSRCBypass, false);
    mSampleRate = mDigOutHub->UBYTEDriverForParam(kSampleRate);
    // The gain text depends on the gain, the pad and the popup's target, so a change of any of the
    // three has to announce it.
    connect(mMicPreGain, &cParamHubCCDriver::valueChanged, this, &cIOGridBackend::popupMicPreGainTextChanged);
    connect(mMicPrePad, &cParamHubBoolDriver::valueChanged, this, &cIOGridBackend::popupMicPreGainTextChanged);
    connect(this, &cIOGridBackend::popupDetailsChanged, this, &cIOGridBackend::popupMicPreGainTextChanged);

    // Single shot, so one ScheduleRefresh call leads to one rebuild.
    mRefreshTimer->setSingleShot(true);
    mRefreshTimer->setInterval(kRefreshDelayMs);
    connect(mRefreshTimer, &QTimer::timeout, this, &cIOGridBackend::TimerSlotRefreshCurrentMode);
    // The patch reports reach the grid on the GUI thread, where the manager emits them.
    if (cChannelMapperManager* mapper = mUnit.ChannelMapperManager())
        connect(mapper, &cChannelMapperManager::PatchSourceChanged, this, &cIOGridBackend::PatchSourceChanged);
}

cIOGridBackend::~cIOGridBackend() = default;

// Passes the call on to the three popup hubs made in the constructor.
void cIOGridBackend::UnregisterNetObjects()
{
    for (cParamHub* hub : {mMicPreHub.get(), mSRCBypassHub.get(), mDigOutHub.get()})
        if (hub)
            hub->UnregisterNetObjects();
}

// ---------------------------------------------------------------------------------------------
// Counts and channels

int cIOGridBackend::PatchPointCount(int patchType) const
{
    // The result sets how many cells and point headers are built. An unknown type gives 0, which
    // also makes popupOutputPolarityDriver return null, as no channel lies below 0.
    switch (patchType) {
    case kInputChannels: return mUnit.unitNumberOfInputs();
    case kLocalOutputPoints: return mUnit.unitNumberOfLocalOutputs();
    case kSerialOutputPoints: return kSerialPoints;
    case kTetherOutputPoints:
    case kIOPortOutputPoints: return cChannelMapperBase::kNumberOfPortOutputs;
    case kAECPoints: return cChannelMapperBase::kNumberOfExpanderModuleInputs;
    default: return 0;
    }
}

// Sets the number of source headers. The unit supplies some counts and the others are fixed; a
// source numbered past its count has no header, and Place then hides the cell.
int cIOGridBackend::SourceCount(int sourceType) const
{
    switch (sourceType) {
    case AUDIO_SOURCE_LOCAL_INPUT: return mUnit.unitNumberOfMicPres();
    case AUDIO_SOURCE_MIXER_OUTPUT: return mUnit.unitNumberOfMixes();
    case AUDIO_SOURCE_PLAYBACK: return 2;
    case AUDIO_SOURCE_SIGNAL_GENERATOR: return 8;
    case AUDIO_SOURCE_EXPANDER_MODULE_OUTPUT: return 256;
    case AUDIO_SOURCE_IO_PORT_INPUT:
    case AUDIO_SOURCE_TETHER_INPUT: return 128;
    default: return 0;
    }
}

// qobject_cast turns null into null, so an input without a backend counts as not stereo.
bool cIOGridBackend::StereoLeftInput(int input) const
{
    const auto* backend = qobject_cast<const cInputChannelBackend*>(mUnit.inputChannelBackend(input));
    return backend && backend->isStereoLHS();
}

// Rows and input numbers drift apart because a stereo pair takes one row: if inputs 0 and 1 are
// paired, row 1 is input 2. The header's own index gives the true channel, and -1 means no such
// row.
int cIOGridBackend::RowChannel(int row) const
{
    if (row < 0 || row >= mLeftAxis->count())
        return -1;
    return mLeftAxis->at(row)->index();
}

// Builds the header of one zone or input. The right half of a stereo pair borrows the name and
// colour of channel n - 1, so both halves read alike: channels 2 and 3 named after "Main" give "3:
// Main L" and "4: Main R".
void cIOGridBackend::ChannelHeader(bool zone, int n, QString& label, QString& name, QColor& colour) const
{
    // These defaults stand when there is no backend: the name is empty, the colour invalid and the
    // label just the number, as in "5: ".
    QString ownName;
    QString partnerName;
    QColor ownColour;
    QColor partnerColour;
    bool left = false;
    bool right = false;
    if (zone) {
        const auto* backend = qobject_cast<const cZoneChannelBackend*>(mUnit.zoneChannelBackend(n));
        const auto* partner = qobject_cast<const cZoneChannelBackend*>(mUnit.zoneChannelBackend(n - 1));
        if (backend) {
            ownName = backend->name();
            ownColour = backend->colour();
            left = backend->isStereoLHS();
            // A right half with no left neighbour to borrow from keeps its own name and gets no
            // suffix.
            right = backend->isStereoRHS() && partner;
        }
        if (partner) {
            partnerName = partner->name();
            partnerColour = partner->colour();
        }
    } else {
        const auto* backend = qobject_cast<const cInputChannelBackend*>(mUnit.inputChannelBackend(n));
        const auto* partner = qobject_cast<const cInputChannelBackend*>(mUnit.inputChannelBackend(n - 1));
        if (backend) {
            ownName = backend->name();
            ownColour = backend->colour();
            left = backend->isStereoLHS();
            right = backend->isStereoRHS() && partner;
        }
        if (partner) {
            partnerName = partner->name();
            partnerColour = partner->colour();
        }
    }
    name = right ? partnerName : ownName;
    colour = right ? partnerColour : ownColour;
    // The name is filled in last, so a percent mark inside it is not taken as the place of a later
    // argument.
    label = QStringLiteral("%1: %2").arg(n + 1).arg(name);
    if (left)
        label += QStringLiteral(" L");
    else if (right)
        label += QStringLiteral(" R");
}

// ---------------------------------------------------------------------------------------------
// Modes

QStringList cIOGridBackend::zoneTargetTypes() const
{
    // These texts go back into setForZone, so they must match kOutputNames. An optional target is
    // listed when the unit has it.
    QStringList types{QStringLiteral("Local Outputs")};
    if (mUnit.HasTetherLink())
        types.append(QStringLiteral("Tether"));
    types.append(QStringLiteral("I/O Port"));
    if (mUnit.AllowAECDirectRouting())
        types.append(QStringLiteral("AEC"));
    return types;
}

// Uses the conditions of zoneTargetTypes in the same order, so entry i here is the title for entry
// i there. Change both together.
QStringList cIOGridBackend::zoneTopTitles() const
{
    QStringList titles{QStringLiteral("Local Outputs")};
    if (mUnit.HasTetherLink())
        titles.append(QStringLiteral("Tether Outputs"));
    titles.append(QStringLiteral("I/O Port Outputs"));
    if (mUnit.AllowAECDirectRouting())
        titles.append(QStringLiteral("AEC-I"));
    return titles;
}

// As for zones but without AEC, which kListenNames does not accept.
QStringList cIOGridBackend::listenTargetTypes() const
{
    QStringList types{QStringLiteral("Local Outputs")};
    if (mUnit.HasTetherLink())
        types.append(QStringLiteral("Tether"));
    types.append(QStringLiteral("I/O Port"));
    return types;
}

// Runs in step with listenTargetTypes, entry for entry.
QStringList cIOGridBackend::listenTopTitles() const
{
    QStringList titles{QStringLiteral("Local Outputs")};
    if (mUnit.HasTetherLink())
        titles.append(QStringLiteral("Tether Outputs"));
    titles.append(QStringLiteral("I/O Port Outputs"));
    return titles;
}

// The texts are keys for setForInput and must be found in kInputNames.
QStringList cIOGridBackend::inputSourceTypes() const
{
    QStringList types{QStringLiteral("Local Inputs")};
    if (mUnit.UnitHasPlayback())
        types.append(QStringLiteral("Serial I/O"));
    if (mUnit.HasTetherLink())
        types.append(QStringLiteral("Tether"));
    types.append(QStringLiteral("I/O Port"));
    types.append(QStringLiteral("SigGen"));
    if (mUnit.AllowAECDirectRouting())
        types.append(QStringLiteral("AEC"));
    return types;
}

// Runs in step with inputSourceTypes, entry for entry, though some wording differs: "Serial I/O"
// there is "Playback" here.
QStringList cIOGridBackend::inputTopTitles() const
{
    QStringList titles{QStringLiteral("Local Inputs")};
    if (mUnit.UnitHasPlayback())
        titles.append(QStringLiteral("Playback"));
    if (mUnit.HasTetherLink())
        titles.append(QStringLiteral("Tether Inputs"));
    titles.append(QStringLiteral("I/O Port Inputs"));
    titles.append(QStringLiteral("SigGen"));
    if (mUnit.AllowAECDirectRouting())
        titles.append(QStringLiteral("AEC-O"));
    return titles;
}

// Stores the mode even while the grid is hidden; setShowing then builds it. The combination is not
// checked here but in RefreshCurrentMode.
void cIOGridBackend::SetMode(int patchType, int sourceType, bool tieLine)
{
    mModePatchType = patchType;
    mModeSourceType = sourceType;
    mTieLine = tieLine;
    if (mShowing)
        RefreshCurrentMode();
}

// An unknown text is traced and the previous mode stays in force; the other mode setters do the
// same.
void cIOGridBackend::setForInput(QString WhichType)
{
    const int source = Lookup(kInputNames, WhichType);
    if (source < 0) {
        DEBUG_ERR_TRACE("Invalid param '%s' to cIOGridBackend::setForInput", qPrintable(WhichType));
        return;
    }
    SetMode(kInputChannels, source, false);
}

void cIOGridBackend::setForZone(QString WhichType)
{
    const int patch = Lookup(kOutputNames, WhichType);
    if (patch < 0) {
        DEBUG_ERR_TRACE("Invalid param '%s' to cIOGridBackend::setForZone", qPrintable(WhichType));
        return;
    }
    SetMode(patch, AUDIO_SOURCE_ZONE_OUTPUT, false);
}

// Shares the output table with zones; the source type is what tells the two modes apart later.
void cIOGridBackend::setForDirectOut(QString WhichType)
{
    const int patch = Lookup(kOutputNames, WhichType);
    if (patch < 0) {
        DEBUG_ERR_TRACE("Invalid param '%s' to cIOGridBackend::setForDirectOut", qPrintable(WhichType));
        return;
    }
    SetMode(patch, AUDIO_SOURCE_INPUT_DIRECT_OUT, false);
}

void cIOGridBackend::setForListenOut(QString WhichType)
{
    const int patch = Lookup(kListenNames, WhichType);
    if (patch < 0) {
        DEBUG_ERR_TRACE("Invalid param '%s' to cIOGridBackend::setForListenOut", qPrintable(WhichType));
        return;
    }
    SetMode(patch, AUDIO_SOURCE_MONITOR_OUTPUT, false);
}

// A tie line joins a source straight to an output, so both texts must be known. If either fails,
// neither half of the mode changes.
void cIOGridBackend::setForTieLine(QString WhichInputType, QString WhichOutputType)
{
    const int source = Lookup(kInputNames, WhichInputType);
    const int patch = Lookup(kOutputNames, WhichOutputType);
    if (source < 0 || patch < 0) {
        DEBUG_ERR_TRACE("Invalid param '%s' or '%s' to cIOGridBackend::setForTieLine", qPrintable(WhichOutputType),
                        qPrintable(WhichInputType));
        return;
    }
    SetMode(patch, source, true);
}

// ---------------------------------------------------------------------------------------------
// Showing and rebuilding

void cIOGridBackend::setShowing(bool showing)
{
    // Each show rebuilds the grid, because mode changes, scheduled refreshes and patch reports
    // leave it untouched while it is hidden.
    mShowing = showing;
    if (showing)
        RefreshCurrentMode();
    emit showingChanged();
}

// The first request starts the timer and later ones are dropped until it fires, so a burst costs
// one rebuild. As the timer is not restarted, a steady stream of requests cannot put the rebuild
// off for good.
void cIOGridBackend::ScheduleRefresh()
{
    if (!mShowing || mRefreshPending)
        return;
    mRefreshPending = true;
    mRefreshTimer->start();
}

void cIOGridBackend::TimerSlotRefreshCurrentMode()
{
    // Cleared even if the grid was hidden meanwhile; a flag left set would make ScheduleRefresh
    // ignore later requests.
    mRefreshPending = false;
    if (mShowing)
        RefreshCurrentMode();
}

// Objects are queued for deletion before the lists are emptied, since afterwards nothing here
// could reach them. deleteLater waits for the event loop, so code still running with a header or
// cell keeps a valid object. mCells and mCellObjects hold the same cells, so just one of them is
// walked.
void cIOGridBackend::ClearGrid()
{
    for (QObject* header : mLeftAxis->objects())
        header->deleteLater();
    mLeftAxis->clear();
    for (QObject* header : mTopAxis->objects())
        header->deleteLater();
    mTopAxis->clear();
    for (cIOGridCellBackend* cell : mCells)
        cell->deleteLater();
    mCells.clear();
    mCellObjects.clear();
    mRowIndex.clear();
}

void cIOGridBackend::RefreshCurrentMode()
{
    // A rebuild that starts now covers a pending one, so the timer is stopped.
    mRefreshPending = false;
    mRefreshTimer->stop();
    const int patchType = mModePatchType;
    const int sourceType = mModeSourceType;
    const bool outputTarget = patchType >= kLocalOutputPoints && patchType <= kAECPoints;
    int points = 0;
    int sources = 0;
    // Starts from the old orientation, so a mode that matches no branch below keeps it and ends up
    // with an empty grid.
    bool rowsArePoints = mRowsArePatchPoints;
    // Tested first because tie lines use the same patch and source types as other modes, and the
    // flag alone sets them apart.
    if (mTieLine) {
        if (!outputTarget) {
            DEBUG_ERR_TRACE("Invalid PatchType for IO Grid for output target");
            return;
        }
        if (!PatchableSource(sourceType)) {
            DEBUG_ERR_TRACE("Invalid SourceType for IO Grid for input patch");
            return;
        }
        points = PatchPointCount(patchType);
        sources = SourceCount(sourceType);
        rowsArePoints = true;
    } else if (patchType == kInputChannels) {
        if (!PatchableSource(sourceType)) {
            DEBUG_ERR_TRACE("Invalid SourceType for IO Grid for input patch");
            return;
        }
        points = mUnit.unitNumberOfInputs();
        sources = SourceCount(sourceType);
        rowsArePoints = true;
    } else if (sourceType == AUDIO_SOURCE_ZONE_OUTPUT || sourceType == AUDIO_SOURCE_INPUT_DIRECT_OUT) {
        if (!outputTarget) {
            DEBUG_ERR_TRACE("Invalid PatchType for IO Grid for output target");
            return;
        }
        sources = sourceType == AUDIO_SOURCE_ZONE_OUTPUT ? mUnit.numberOfZones() : mUnit.unitNumberOfInputs();
        points = PatchPointCount(patchType);
        // For zones, direct outs and listens the sources are the rows and the patch points the
        // columns; for inputs and tie lines it is the other way round.
        rowsArePoints = false;
    } else if (sourceType == AUDIO_SOURCE_MONITOR_OUTPUT) {
        if (patchType < kLocalOutputPoints || patchType > kIOPortOutputPoints) {
            DEBUG_ERR_TRACE("Invalid PatchType for IO Grid for Listens target");
            return;
        }
        // Monitor left and right, matching the two rows added further down.
        sources = 2;
        points = PatchPointCount(patchType);
        rowsArePoints = false;
    }
    // The headers and cells are not touched before this point, so a mode refused above leaves the
    // old ones standing.
    mRowsArePatchPoints = rowsArePoints;
    ClearGrid();

    // Headers.
    QList<cIOGridLeftAxisItemBackend*> rows;
    QList<cIOGridTopAxisItemBackend*> columns;
    // Makes a left header and collects it in rows, whose size is then the next free row number. It
    // returns the header so that tie lines can add patch information.
    const auto row = [&](int index, const QString& label, const QString& name, const QColor& colour) {
        auto* header =
            new cIOGridLeftAxisItemBackend(mLeftAxis, &mUnit, index, label, name, colour.isValid(), colour, QString());
        rows.append(header);
        return header;
    };
    const auto pointColumns = [&] {
        for (int j = 0; j < points; ++j) {
            auto* header = new cIOGridTopAxisItemBackend(mTopAxis, &mUnit, j, QString(), QString(), false, QColor());
            header->SetPatchInfo(patchType, j);
            columns.append(header);
        }
    };
    const auto sourceColumns = [&] {
        for (int j = 0; j < sources; ++j) {
            auto* header = new cIOGridTopAxisItemBackend(mTopAxis, &mUnit, j, QString(), QString(), false, QColor());
            // Source headers carry the source itself, while point headers carry a patch type and
            // number.
            header->SetAudioSource({eAudioSourceType(sourceType), UWORD(j)});
            columns.append(header);
        }
    };
    QString label;
    QString name;
    QColor colour;
    if (points == 0 && sources == 0) {
        // A mode of no grid: nothing to show.
    } else if (mTieLine) {
        for (int j = 0; j < points; ++j)
            row(j, QString(), QString(), QColor())->SetPatchInfo(patchType, j);
        sourceColumns();
    } else if (patchType == kInputChannels) {
        // mRowIndex gets one entry per input, and both halves of a pair share a row. With input 0
        // mono, 1 and 2 paired and 3 mono it becomes 0, 1, 1, 2. A right half that comes before
        // any row gets a row of its own.
        for (int i = 0; i < points; ++i) {
            const auto* input = qobject_cast<const cInputChannelBackend*>(mUnit.inputChannelBackend(i));
            if (input && input->isStereoRHS() && !rows.isEmpty()) {
                mRowIndex.append(rows.size() - 1);
                continue;
            }
            mRowIndex.append(rows.size());
            name = input ? input->name() : QString();
            colour = input ? input->colour() : QColor();
            // A pair shows both numbers: the left half at i = 1 gives "2/3: " and the name.
            label = input && input->isStereoLHS() ? QStringLiteral("%1/%2: %3").arg(i + 1).arg(i + 2).arg(name)
                                                  : QStringLiteral("%1: %2").arg(i + 1).arg(name);
            row(i, label, name, colour);
        }
        sourceColumns();
    } else if (sourceType == AUDIO_SOURCE_ZONE_OUTPUT) {
        // Each zone takes a row, followed by a row per crossover way, and mRowIndex keeps the
        // zone's first row. Three zones with 0, 2 and 0 ways give 0, 1, 4.
        for (int z = 0; z < sources; ++z) {
            mRowIndex.append(rows.size());
            ChannelHeader(true, z, label, name, colour);
            row(z, label, name, colour);
            const auto* zone = qobject_cast<const cZoneChannelBackend*>(mUnit.zoneChannelBackend(z));
            // A stereo label already ends in L or R and takes the way directly, as in "1: Main
            // LX1"; a mono one needs the space, as in "1: Main X1".
            const bool mono = zone && !zone->isStereoLHS() && !zone->isStereoRHS();
            for (int w = 0; zone && w < zone->numberOfXOvers(); ++w)
                row(z * 256 + kWayRowBase + w,
                    label + (mono ? QStringLiteral(" ") : QString()) + QStringLiteral("X%1").arg(w + 1), name, colour);
        }
        pointColumns();
    } else if (sourceType == AUDIO_SOURCE_INPUT_DIRECT_OUT) {
        // Stereo inputs are not folded here. Each input has its own row, mRowIndex stays empty and
        // Place uses the source number as the row.
        for (int i = 0; i < sources; ++i) {
            ChannelHeader(false, i, label, name, colour);
            row(i, label, name, colour);
        }
        pointColumns();
    } else if (sourceType == AUDIO_SOURCE_MONITOR_OUTPUT) {
        row(0, QStringLiteral("Monitor L"), QString(), QColor());
        row(1, QStringLiteral("Monitor R"), QString(), QColor());
        pointColumns();
    }
    // The headers must be in the axes before any cell is placed, because Place checks positions
    // against the axis counts.
    mLeftAxis->append(rows);
    mTopAxis->append(columns);

    // Cells, one per patch point.
    for (int j = 0; j < points; ++j) {
        // A cell's position in mCells is its patch point number; valueAt and PatchSourceChanged
        // look cells up that way.
        auto* cell = new cIOGridCellBackend(this);
        Place(*cell, j, CurrentSource(j));
        mCells.append(cell);
        mCellObjects.append(cell);
    }
    emit cellsChanged();
}

// Without a mapper the point counts as having no source, so its cell stays hidden.
sAudioSource cIOGridBackend::CurrentSource(int patchPoint) const
{
    cChannelMapperManager* mapper = mUnit.ChannelMapperManager();
    return mapper ? mapper->GetSourceForPatch(ePatch(mModePatchType), UWORD(patchPoint)) : kNoAudioSource;
}

// Puts a cell where its patch point meets the given source, or deactivates it if that source does
// not belong to the current mode. The axes and mRowIndex must already match the mode.
void cIOGridBackend::Place(cIOGridCellBackend& cell, int patchPoint, const sAudioSource& source) const
{
    const int rows = mLeftAxis->count();
    const int columns = mTopAxis->count();
    const auto show = [&](int row, int column) {
        // A source beyond the headers (a channel the unit does not show here) has no place.
        if (row < 0 || row >= rows || column < 0 || column >= columns) {
            cell.Deactivate();
            return;
        }
        cell.Activate();
        cell.SetPosition(row, column);
        cell.SetDisplayed(true);
    };
    const int type = int(source.mSourceType);
    const int number = source.mSourceNumber;
    if (!mTieLine && mModePatchType != kInputChannels && mModeSourceType == AUDIO_SOURCE_ZONE_OUTPUT) {
        // In zone mode mRowIndex has one entry per zone, so its size is the zone count.
        const int zones = mRowIndex.size();
        if (type == AUDIO_SOURCE_ZONE_OUTPUT && number < zones) {
            show(mRowIndex[number], patchPoint);
        } else if (type == AUDIO_SOURCE_ZONE_XOVER_OUTPUT && number / 256 < zones) {
            // A crossover source number is zone * 256 + way: 257 is zone 1, way 1.
            const int zone = number / 256;
            const int row = mRowIndex[zone] + number % 256 + 1;
            // Stops a way without a row from landing on the next zone. With first rows 0, 1, 4,
            // zone 1 way 1 goes to row 1 + 1 + 1 = 3, but way 2 would reach row 4, which is zone
            // 2, so the cell is hidden.
            const int limit = zone + 1 < zones ? mRowIndex[zone + 1] : rows;
            if (row < limit)
                show(row, patchPoint);
            else
                cell.Deactivate();
        } else {
            // Another source, or a zone not in use: the point shows nothing here.
            cell.Deactivate();
        }
    } else if (!mTieLine && mModePatchType == kInputChannels) {
        // Both inputs of a pair map to the same row, so with sources 4 and 5 their two cells stand
        // side by side in columns 4 and 5.
        if (type == mModeSourceType && patchPoint < mRowIndex.size())
            show(mRowIndex[patchPoint], number);
        else
            cell.Deactivate();
    } else if (type == mModeSourceType) {
        // Here source and point numbers serve directly as row and column; the orientation decides
        // which is which.
        if (mRowsArePatchPoints)
            show(patchPoint, number);
        else
            show(number, patchPoint);
    } else {
        cell.Deactivate();
    }
}

// Moves one cell to the reported source without a rebuild. Reports for other patch types are
// ignored, and a hidden grid can skip them because showing it reads the mapper afresh.
void cIOGridBackend::PatchSourceChanged(int PatchType, int IndexNumber, int SourceType, int SourceNumber, int, int)
{
    if (!mShowing || PatchType != mModePatchType)
        return;
    // A report for a point past the cells (another unit size's table) has no cell to move.
    if (IndexNumber < 0 || IndexNumber >= mCells.size())
        return;
    Place(*mCells[IndexNumber], IndexNumber, {eAudioSourceType(SourceType), UWORD(SourceNumber)});
}

// ---------------------------------------------------------------------------------------------
// Clicks and lines

bool cIOGridBackend::valueAt(int Row, int Column) const
{
    // Coordinates outside the headers name no cell.
    if (Row < 0 || Row >= mLeftAxis->count() || Column < 0 || Column >= mTopAxis->count())
        return false;
    // With points as columns, the column picks the cell and the cell's row tells which source it
    // has.
    if (!mRowsArePatchPoints) {
        if (Column >= mCells.size())
            return false;
        const cIOGridCellBackend* cell = mCells[Column];
        return cell->active() && cell->row() == Row;
    }
    int point = Row;
    // A folded input row must first be turned back into its channel. For a pair, an odd column is
    // read as the even one before it, so columns 4 and 5 both answer from the left input's cell at
    // column 4.
    if (!mTieLine && mModePatchType == kInputChannels) {
        point = RowChannel(Row);
        if (StereoLeftInput(point) && mModeSourceType != AUDIO_SOURCE_SIGNAL_GENERATOR && Column % 2)
            --Column;
    }
    // Catches the -1 from RowChannel as well as a point without a cell.
    if (point < 0 || point >= mCells.size())
        return false;
    const cIOGridCellBackend* cell = mCells[point];
    return cell->active() && cell->column() == Column;
}

// Toggles the patch under a grid position. It returns false on every path, so the result says
// nothing about success.
bool cIOGridBackend::clicked(int Row, int Column)
{
    if (Row < 0 || Row >= mLeftAxis->count() || Column < 0 || Column >= mTopAxis->count()) {
        DEBUG_ERR_TRACE("I/O grid: click at row %d, column %d outside the grid refused", Row, Column);
        return false;
    }
    cChannelMapperManager* mapper = mUnit.ChannelMapperManager();
    if (!mapper)
        return false;
    // The orientation decides which coordinate is the patch point and which the source number.
    int point = mRowsArePatchPoints ? Row : Column;
    int number = mRowsArePatchPoints ? Column : Row;
    if (!mTieLine && mModePatchType == kInputChannels) {
        point = RowChannel(Row);
        // A stereo pair takes an even source and the next one; signal generators are not paired.
        if (StereoLeftInput(point) && mModeSourceType != AUDIO_SOURCE_SIGNAL_GENERATOR && number % 2)
            --number;
    }
    sAudioSource source{eAudioSourceType(mModeSourceType), UWORD(number)};
    if (!mTieLine && mModePatchType != kInputChannels && mModeSourceType == AUDIO_SOURCE_ZONE_OUTPUT) {
        // Way rows push later zones down, so the row is not the zone number; the header's index is
        // used instead. An index from kWayRowBase up is a crossover way, with the source number
        // left after subtracting the base.
        const int index = mLeftAxis->at(Row)->index();
        source = index < kWayRowBase ? sAudioSource{AUDIO_SOURCE_ZONE_OUTPUT, UWORD(index)}
                                     : sAudioSource{AUDIO_SOURCE_ZONE_XOVER_OUTPUT, UWORD(index - kWayRowBase)};
    }
    // If the point already has the clicked source, the click clears it; otherwise the new source
    // replaces whatever was there. The mapper is asked rather than the cell, which may be hidden
    // or not yet moved.
    const sAudioSource current = mapper->GetSourceForPatch(ePatch(mModePatchType), UWORD(point));
    mapper->SetSourceForPatch(ePatch(mModePatchType), UWORD(point), current == source ? kNoAudioSource : source);
    return false;
}

// Gives 0 if every position on the line is patched and 1 as soon as one is not. Surplus entries in
// the longer list are ignored, and an empty line gives 0.
int cIOGridBackend::getLineColour(QVector<int> Rows, QVector<int> Columns) const
{
    const int n = std::min(Rows.size(), Columns.size());
    for (int i = 0; i < n; ++i)
        if (!valueAt(Rows[i], Columns[i]))
            return 1;
    return 0;
}

// Makes a whole line alike: if any position is unpatched, the missing ones are patched, otherwise
// all are cleared. The returned pointer is null in every case.
cGridSelectionTabsBackend* cIOGridBackend::shiftLineClick(QVector<int> Rows, QVector<int> Columns)
{
    // Taken once before the first click, as clicks can change the cells and would otherwise turn
    // the aim around halfway.
    const int colour = getLineColour(Rows, Columns);
    const int n = std::min(Rows.size(), Columns.size());
    for (int i = 0; i < n; ++i) {
        const bool patched = valueAt(Rows[i], Columns[i]);
        // clicked toggles, so positions already in the wanted state must be skipped. For patched,
        // free, free the colour is 1 and the second and third are clicked.
        if ((colour == 1 && !patched) || (colour == 0 && patched))
            clicked(Rows[i], Columns[i]);
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// The header popup

bool cIOGridBackend::preparePopup(int AudioSourceType, int AudioSourceChannel, int PatchType, int PatchChannel)
{
    // Stored first, because the popup getters work from these fields when the signal below makes
    // the view read them again.
    mPopupSource = {eAudioSourceType(AudioSourceType), UWORD(AudioSourceChannel)};
    mPopupPatchType = PatchType;
    mPopupPatchChannel = PatchChannel;
    const int inputType = mUnit.AudioSourceInputType(mPopupSource);
    if (inputType == kMicPreA || inputType == kMicPreB) {
        // Stays null for a source kind without a named object, and the hub then keeps its target.
        const char* format = nullptr;
        switch (AudioSourceType) {
        case AUDIO_SOURCE_LOCAL_INPUT: format = "Unit Analogue Input, Number %02d"; break;
        case AUDIO_SOURCE_TETHER_INPUT: format = "Unit Tether Analogue Input, Number %02d"; break;
        case AUDIO_SOURCE_IO_PORT_INPUT: format = "Port B Analogue Input, Number %02d"; break;
        default: break;
        }
        if (format)
            mMicPreHub->Retarget(
                mUnit.ConnectedUnitPath(GridPopupObject(format, AudioSourceChannel + 1).c_str()).c_str(), false);
    } else if (inputType == kDigitalWithSRC) {
        // Digital inputs have one object per pair, hence the division by two: channels 6 and 7
        // both give 6 / 2 + 1 = 4, so "Number 04".
        const char* format = nullptr;
        switch (AudioSourceType) {
        case AUDIO_SOURCE_IO_PORT_INPUT: format = "Port B Digital Input, Number %02d"; break;
        case AUDIO_SOURCE_TETHER_INPUT: format = "Unit Tether Digital Input, Number %02d"; break;
        default: break;
        }
        if (format)
            mSRCBypassHub->Retarget(
                mUnit.ConnectedUnitPath(GridPopupObject(format, AudioSourceChannel / 2 + 1).c_str()).c_str(), false);
    }
    // Checked apart from the source, since this depends on the patch point alone. Outputs are
    // paired in the same way: channels 0 and 1 use number 1.
    if (mUnit.OutputChannelSupportsSRC(PatchType, PatchChannel)) {
        const char* format = nullptr;
        switch (PatchType) {
        case kIOPortOutputPoints: format = "Port B Digital Output, Number %02d"; break;
        case kTetherOutputPoints: format = "Unit Tether Digital Output, Number %02d"; break;
        default: break;
        }
        if (format)
            mDigOutHub->Retarget(mUnit.ConnectedUnitPath(GridPopupObject(format, PatchChannel / 2 + 1).c_str()).c_str(),
                                 false);
    }
    // Sent after the hubs are aimed, so that listeners find the drivers on the new object.
    emit popupDetailsChanged();
    // False just when the header names neither a source nor a patch point, so there is nothing to
    // show.
    return !(PatchType == kNoPatchPoint && AudioSourceType == AUDIO_SOURCE_NONE);
}

// The fields are reset before the signal, so getters that run because of it already see an empty
// popup and return null drivers or empty text.
void cIOGridBackend::popupClosed()
{
    mPopupSource = kNoAudioSource;
    mPopupPatchType = kNoPatchPoint;
    mPopupPatchChannel = -1;
    mMicPreHub->Retarget(nullptr, false);
    emit popupDetailsChanged();
}

// Worked out from the stored source on each call, so it follows preparePopup and popupClosed
// without a flag of its own.
bool cIOGridBackend::PopupMicPreRequired() const
{
    const int inputType = mUnit.AudioSourceInputType(mPopupSource);
    return inputType == kMicPreA || inputType == kMicPreB;
}

bool cIOGridBackend::PopupSRCBypassRequired() const
{
    return mUnit.AudioSourceInputType(mPopupSource) == kDigitalWithSRC;
}

bool cIOGridBackend::PopupOutputSampleRateRequired() const
{
    return mUnit.OutputChannelSupportsSRC(mPopupPatchType, mPopupPatchChannel);
}

// This driver comes from the unit, not from a popup hub. The channel is checked against
// PatchPointCount first: with 8 local outputs, channel 8 gives null.
cParamHubBoolDriver* cIOGridBackend::popupOutputPolarityDriver() const
{
    // Only outputs have a polarity switch; asking for anything else would be reported.
    if (mPopupPatchChannel < 0 ||
        (mPopupPatchType != kLocalOutputPoints && mPopupPatchType != kTetherOutputPoints &&
         mPopupPatchType != kIOPortOutputPoints) ||
        mPopupPatchChannel >= PatchPointCount(mPopupPatchType))
        return nullptr;
    return qobject_cast<cParamHubBoolDriver*>(mUnit.PolarityDriverForOutput(mPopupPatchType, mPopupPatchChannel));
}

// The driver itself lives as long as the grid; null is how the view learns that the current point
// has no sample rate to set. The other popup drivers work the same way.
cParamHubUBYTEDriver* cIOGridBackend::popupOutputSampleRateDriver() const
{
    return PopupOutputSampleRateRequired() ? mSampleRate : nullptr;
}

cParamHubBoolDriver* cIOGridBackend::popupMicPrePadDriver() const
{
    return PopupMicPreRequired() ? mMicPrePad : nullptr;
}

cParamHubBoolDriver* cIOGridBackend::popupMicPre48VDriver() const
{
    return PopupMicPreRequired() ? mMicPre48V : nullptr;
}

cParamHubCCDriver* cIOGridBackend::popupMicPreGainDriver() const
{
    return PopupMicPreRequired() ? mMicPreGain : nullptr;
}

QString cIOGridBackend::popupMicPreGainText() const
{
    if (!PopupMicPreRequired())
        return QString();
    // The pad lowers the level that is shown, so its amount comes off the gain while it is
    // switched on.
    const double dB = mMicPreGain->dB() - (mMicPrePad->value() ? kMicPrePadDb : 0.0);
    // Whole dB, a half rounded away from zero; a gain just below 0 dB keeps its sign ("-0 dB").
    const double whole = std::floor(std::abs(dB) + 0.5);
    // The sign is added by hand because rounding used the absolute value: -12.5 gives floor(13.0)
    // = 13 and the text "-13 dB".
    return QStringLiteral("%1%2 dB").arg(dB < 0.0 ? QStringLiteral("-") : QString()).arg(whole, 0, 'f', 0);
}

cParamHubBoolDriver* cIOGridBackend::popupSRCBypassDriver() const
{
    return PopupSRCBypassRequired() ? mSRCBypass : nullptr;
}

// A source takes precedence over a patch point, as in popupInfo and popupChannel, so the three
// describe the same thing.
QString cIOGridBackend::popupTitle() const
{
    if (!mPopupSource.IsNoSource())
        return mUnit.LabelForAudioSource(mPopupSource);
    if (mPopupPatchType == kNoPatchPoint)
        return QString();
    return nSourceLabels::LabelForPatch(mPopupPatchType, mPopupPatchChannel);
}

QString cIOGridBackend::popupInfo() const
{
    // Presence and assignment are found separately, because a missing channel can still be
    // patched. Without a mapper the text stays empty and reads as unassigned.
    bool present = false;
    QString text;
    cChannelMapperManager* mapper = mUnit.ChannelMapperManager();
    if (!mPopupSource.IsNoSource()) {
        present = mUnit.AudioSourcePresent(mPopupSource);
        if (mapper)
            text = mapper->assignmentsForSource(mPopupSource, 4, QStringLiteral("\n"));
    } else if (mPopupPatchType != kNoPatchPoint) {
        present = mUnit.OutputChannelPresent(mPopupPatchType, mPopupPatchChannel);
        if (mapper)
            text = mapper->assignmentForPatch(ePatch(mPopupPatchType), mPopupPatchChannel);
    }
    if (present)
        return text.isEmpty() ? QStringLiteral("Unassigned") : QStringLiteral("Assigned to:\n") + text;
    return text.isEmpty() ? QStringLiteral("Unavailable\n\nUnassigned")
                          : QStringLiteral("Unavailable\n\nAssigned to:\n") + text;
}

// Counts from 0, unlike the numbers shown to the user; -1 means the popup has no target.
int cIOGridBackend::popupChannel() const
{
    if (!mPopupSource.IsNoSource())
        return mPopupSource.mSourceNumber;
    return mPopupPatchType == kNoPatchPoint ? -1 : mPopupPatchChannel;
}

bool cIOGridBackend::popupOutputSRCSharedPair() const
{
    return mUnit.OutputChannelSRCSharedPair(mPopupPatchType, mPopupPatchChannel);
}

bool cIOGridBackend::popupOutputSRCSharedPort() const
{
    return mUnit.OutputChannelSRCSharedPort(mPopupPatchType, mPopupPatchChannel);
}

QString cIOGridBackend::popupOutputSampleRateNote() const
{
    // The sharing queries are of use only for an output with a sample rate to set, so other points
    // get no note.
    if (!PopupOutputSampleRateRequired())
        return QString();
    // The port is tested before the pair, so where both apply the note names the wider sharing.
    if (popupOutputSRCSharedPort())
        return QStringLiteral("Sample rate shared with all Outputs for this IO Port");
    // The exclusive or flips between the two halves: channel 4 gives 5 + 1, so "Output 6", and
    // channel 5 gives "Output 5".
    if (popupOutputSRCSharedPair())
        // The outputs of a pair are 2k and 2k + 1; numbers shown from 1.
        return QStringLiteral("Sample rate shared with Output ") + QString::number((mPopupPatchChannel ^ 1) + 1);
    return QString();
}
