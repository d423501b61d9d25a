/*
 * Mirrors the unit's automatic mic mixer in Qt objects: one manager, a backend for each AMM and
 * one for each input, all working through drivers on a single hub. The unit's assignment list is
 * cut into equal runs, one per AMM; the manager turns it into per-AMM input flags and then tells
 * the inputs that their state may have changed. A choice made on the screen takes the opposite
 * path, from an AMM's flags through the manager into a new list. An unusable number of AMMs reads
 * as 0, and no assignment is then read or sent. The drivers have to exist before the AMM and input
 * backends, whose constructors look them up once and keep the pointers.
 */
#include "SystemManager/Processing/AMM/AMMManagerBackend.h"

#include "QtGUIComponents/VNNetDrivers/VNCCFormat.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Core/GridSelectionBackend.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/Core/ProcessingChannel.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"

#include <algorithm>

namespace {

// Code ranges of the settings.
constexpr UWORD kOffAttenuationMin = 9728;   // -90 dB
// The gain codes run at 256 per dB with 0x8000 as 0 dB: 0x7600 is 0x0A00 (2560) below that, and
// 2560 / 256 gives -10 dB.
constexpr UWORD kOffAttenuationMax = 0x7600; // -10 dB
constexpr UWORD kHoldTimeMin = 50;
constexpr UWORD kHoldTimeMax = 250;
constexpr UWORD kPriorityMin = 0x7100;      // -15 dB
constexpr UWORD kPriorityMax = 0x8F00;      // +15 dB
// Frequency codes are logarithmic, 4608 to the octave: 20 Hz to 5 kHz is about 7.97 octaves, which
// matches 47406 - 10699 = 36707 codes.
constexpr UWORD kHpfMin = 10699;            // 20 Hz
constexpr UWORD kHpfMax = 47406;            // 5 kHz
constexpr UWORD kLpfMin = 22611;            // 120 Hz
constexpr UWORD kLpfMax = 56622;            // 20 kHz
constexpr UWORD kChairOverrideMin = 0x5800; // -40 dB
constexpr UWORD kChairOverrideMax = 32000;  // -3 dB
constexpr UWORD kChairThresholdMin = 32784;
constexpr UWORD kChairThresholdMax = 32928;

// Counts that pass here become loop bounds over mAMMs with no further check, so kNumberOfAMMs must
// be at least the largest count accepted.
bool UsableCount(int n)
{
    return n == 1 || n == 2 || n == 4 || n == 8;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The side-chain filter

cFilterPEQDriverInterface::cFilterPEQDriverInterface(QObject* parent)
    : cPEQDriverInterface(parent)
{
}

// The drivers are stored first because WatchDrivers reads the members. While nobody watches the
// filter, no signal is connected here.
void cFilterPEQDriverInterface::CreateConnections(cParamHubCCDriver* hpf, cParamHubCCDriver* lpf)
{
    mHpf = hpf;
    mLpf = lpf;
    if (IsWatched())
        WatchDrivers();
}

// Translates each driver's change into FreqChanged with the band number, 0 for the high-pass and 1
// for the low-pass, and the raw code. Each run adds connections, and lambdas are not recognised as
// duplicates, so a second run on the same drivers would announce every change twice.
void cFilterPEQDriverInterface::WatchDrivers()
{
    if (mHpf)
        connect(mHpf, &cParamHubCCDriver::valueChanged, this, [this] { emit FreqChanged(0, mHpf->RawValue()); });
    if (mLpf)
        connect(mLpf, &cParamHubCCDriver::valueChanged, this, [this] { emit FreqChanged(1, mLpf->RawValue()); });
}

// The one place that maps bands to frequency drivers. The getters and the setter go through it, so
// they agree on the order and all have to cope with null for a band above 1.
cParamHubCCDriver* cFilterPEQDriverInterface::FreqDriver(uint BandIndex) const
{
    return BandIndex == 0 ? mHpf : BandIndex == 1 ? mLpf : nullptr;
}

// A band without a driver reads as 0, which lies below the lowest code of both filters.
UWORD cFilterPEQDriverInterface::GetFreq(uint BandIndex) const
{
    const cParamHubCCDriver* driver = FreqDriver(BandIndex);
    return driver ? driver->RawValue() : 0;
}

UWORD cFilterPEQDriverInterface::GetFreqMin(uint BandIndex) const
{
    const cParamHubCCDriver* driver = FreqDriver(BandIndex);
    return driver ? UWORD(driver->min()) : 0;
}

UWORD cFilterPEQDriverInterface::GetFreqMax(uint BandIndex) const
{
    const cParamHubCCDriver* driver = FreqDriver(BandIndex);
    return driver ? UWORD(driver->max()) : 0;
}

// The types follow the same band order as FreqDriver; the two must change together.
UBYTE cFilterPEQDriverInterface::GetType(uint BandIndex) const
{
    return BandIndex == 0 ? kHighPassType : BandIndex == 1 ? kLowPassType : 0;
}

// Emits nothing itself: FreqChanged follows from the driver's own valueChanged. A band without a
// driver is ignored.
void cFilterPEQDriverInterface::SetBandFreq(uint BandIndex, UWORD Freq)
{
    if (cParamHubCCDriver* driver = FreqDriver(BandIndex))
        driver->setValueUWORD(Freq);
}

// ---------------------------------------------------------------------------------------------
// The manager

cAMMManagerBackend::cAMMManagerBackend(cConnectedUnit& unit, const QList<cProcessingInput*>& strips)
    : cHubBackend(this)
    , mUnit(unit)
    , mStrips(strips)
    , mInputs(std::max(0, unit.unitNumberOfInputs()))
{
    // Held to the end of the constructor, so the hub, its drivers and the backends are all built
    // under one lock.
    cPollLockGuard lock;
    mHub = MakeHub("SM AMM MANAGER BACKEND HUB", nullptr, kHubParameters, true, true);
    mNumberOfAMMs = mHub->UBYTEDriverForParam(kNumberOfAMMsMethod);
    mMode = mHub->BoolDriverForParam(kModeMethod, false);
    mFollowFader = mHub->BoolDriverForParam(kFollowFaderMethod, false);
    mLpf = mHub->CCDriverForParam(kLpfMethod, kLpfMin, kLpfMax, false, false);
    mHpf = mHub->CCDriverForParam(kHpfMethod, kHpfMin, kHpfMax, false, false);
    mHoldTime = mHub->CCDriverForParam(kHoldTimeMethod, kHoldTimeMin, kHoldTimeMax, false, false);
    mOnAttenuation = mHub->UBYTEDriverForParam(kOnAttenuationMethod);
    mOffAttenuation = mHub->GainDriverForParam(kOffAttenuationMethod, kOffAttenuationMin, kOffAttenuationMax, false);
    mChairThreshold =
        mHub->CCDriverForParam(kChairThresholdMethod, kChairThresholdMin, kChairThresholdMax, false, false);
    mChairOverride = mHub->GainDriverForParam(kChairOverrideMethod, kChairOverrideMin, kChairOverrideMax, false);
    // Each per-input setting has its own run of parameters, base + input counted from 0, and is
    // appended in input order so that the list index is the input number.
    for (int input = 0; input < mInputs; ++input) {
        mOn.append(mHub->BoolDriverForParam(UWORD(kOnBase + input), false));
        mSolo.append(mHub->BoolDriverForParam(UWORD(kSoloBase + input), false));
        mChair.append(mHub->BoolDriverForParam(UWORD(kChairBase + input), false));
        mPriority.append(mHub->GainDriverForParam(UWORD(kPriorityBase + input), kPriorityMin, kPriorityMax, false));
    }
    for (int amm = 0; amm < kNumberOfAMMs; ++amm)
        mBypass.append(mHub->BoolDriverForParam(UWORD(kBypassBase + amm), false));
    // Drivers made from here on are linked as they are made.
    RetargetHub(mHub, mUnit.ConnectedUnitPath("Automatic Mic Mixer").c_str());

    for (int amm = 0; amm < kNumberOfAMMs; ++amm) {
        // Has to come before the AMM backend is made: that constructor fetches its bypass and
        // best-mic drivers by index and would keep a null for a driver not yet in the list.
        mBestMic.append(mHub->BoolDriverForParam(UWORD(kBestMicBase + amm), false));
        auto* backend = new cAMMBackend(*this, amm);
        mAMMList.append(backend);
        mAMMs.append(backend);
    }
    mOutputGains = mHub->MultiSWORDDriverForParam(kOutputGainsMethod, mInputs);
    connect(mOutputGains, &cParamHubMultiValDriver::valueChanged, this, &cAMMManagerBackend::OutputGainsReceived);
    // The input backends and their mAssigned flags are made before the assignment driver is
    // connected, because InputUpdateReceived walks both and expects an entry for every input.
    for (int input = 0; input < mInputs; ++input) {
        mInputBackends.append(new cAMMInputBackend(*this, input, InputChannel(input), 0));
        mAssigned.append(false);
    }
    // Empty until the unit sends it: a list of zeros would read as input 1 in every position.
    mAssignments = mHub->MultiUBYTEDriverForParam(kAssignmentsMethod, 0);
    connect(mAssignments, &cParamHubMultiValDriver::valueChanged, this, &cAMMManagerBackend::InputUpdateReceived);
    // A count that arrives after the list changes how the list reads.
    connect(mNumberOfAMMs, &cParamHubUBYTEDriver::valueChanged, this, &cAMMManagerBackend::InputUpdateReceived);
    // The texts the screen shows: frequencies in Hz, gains in dB, the hold time and the chair
    // threshold as their codes.
    for (cParamHubCCDriver* frequency : {mHpf, mLpf}) {
        frequency->SetFormat(cVNCCFormat::Shared(cVNCCFormat::FREQ_HZ, cVNCCFormat::NO_DECIMAL_PLACES));
        // The screen steps the filters finer than a band's frequency: 64 codes, a 72nd of an octave.
        frequency->SetStep(kFrequencyStep);
    }
    QList<cParamHubCCDriver*> gains{mOffAttenuation, mChairOverride};
    // Appends the whole list, one priority driver per input, so the loop below formats those along
    // with the two shared gains.
    gains.append(mPriority);
    for (cParamHubCCDriver* gain : gains)
        gain->SetFormat(cVNCCFormat::Shared(cVNCCFormat::GAIN_OFFSET_DB, cVNCCFormat::ONE_DECIMAL_PLACE));
    for (cParamHubCCDriver* code : {mHoldTime, mChairThreshold})
        code->SetFormat(cVNCCFormat::Shared(cVNCCFormat::NO_UNITS, cVNCCFormat::NO_DECIMAL_PLACES));
    mFilter = new cFilterPEQDriverInterface();
    mFilter->CreateConnections(mHpf, mLpf);
}

// Deletes none of the backends; ReleaseOwnNetObjects has handed them to the event loop, and only
// the pointers are dropped here.
cAMMManagerBackend::~cAMMManagerBackend()
{
    mAMMList.clear();
    mAMMs.clear();
    mInputBackends.clear();
}

// Uses deleteLater throughout, so the objects live on until the event loop runs and the lists
// still hold their pointers when this returns.
void cAMMManagerBackend::ReleaseOwnNetObjects()
{
    // The strips forget their AMM backends when these go (a guarded pointer); the graph
    // announces it once the poll lock is released.
    mFilter->deleteLater();
    for (cAMMBackend* amm : mAMMs)
        amm->deleteLater();
    for (cAMMInputBackend* input : mInputBackends)
        input->deleteLater();
}

cPEQDriverInterface* cAMMManagerBackend::filterBackend() const
{
    return mFilter;
}

QObject* cAMMManagerBackend::inputBackend(int WhichInput) const
{
    if (WhichInput < 0 || WhichInput >= mInputBackends.size()) {
        DEBUG_ERR_TRACE("AMM: no input %d (the unit has %d)", WhichInput, int(mInputBackends.size()));
        return nullptr;
    }
    return mInputBackends[WhichInput];
}

// A strip list given to the constructor replaces the unit's own lookup entirely: an index beyond
// that list gives null and does not fall back to the unit.
cProcessingInput* cAMMManagerBackend::InputChannel(int input) const
{
    if (!mStrips.isEmpty())
        return input >= 0 && input < mStrips.size() ? mStrips[input] : nullptr;
    return cProcessingInput::Of(mUnit.inputChannelBackend(input));
}

cAMMBackend* cAMMManagerBackend::AMM(int amm) const
{
    return amm >= 0 && amm < mAMMs.size() ? mAMMs[amm] : nullptr;
}

namespace {
// An index outside the list gives null, so callers must test the driver they get before using it.
template <typename tDriver>
tDriver* At(const QList<tDriver*>& list, int index)
{
    return index >= 0 && index < list.size() ? list[index] : nullptr;
}
} // namespace

cParamHubBoolDriver* cAMMManagerBackend::bypassDriver(int amm) const
{
    return At(mBypass, amm);
}

cParamHubBoolDriver* cAMMManagerBackend::bestMicDriver(int amm) const
{
    return At(mBestMic, amm);
}

cParamHubBoolDriver* cAMMManagerBackend::onDriver(int input) const
{
    return At(mOn, input);
}

cParamHubBoolDriver* cAMMManagerBackend::soloDriver(int input) const
{
    return At(mSolo, input);
}

cParamHubBoolDriver* cAMMManagerBackend::chairDriver(int input) const
{
    return At(mChair, input);
}

cParamHubCCDriver* cAMMManagerBackend::priorityLevelDriver(int input) const
{
    return At(mPriority, input);
}

// Returns 0 for "not known", both without a driver and for a value that UsableCount rejects: a
// received 3 reads as 0. Callers use that 0 to refuse work and to avoid dividing by it.
int cAMMManagerBackend::NumberOfAMMs() const
{
    const int n = mNumberOfAMMs ? int(mNumberOfAMMs->value()) : 0;
    return UsableCount(n) ? n : 0;
}

// How many list positions, and so inputs, one AMM has. The division rounds down: 16 inputs over 4
// AMMs give 4 each, while 12 over 8 give 1 each and leave the last 4 positions unused.
int cAMMManagerBackend::SlotsPerAMM() const
{
    const int n = NumberOfAMMs();
    return n > 0 ? mInputs / n : 0;
}

// Gives -1 for an input that is out of range or in no AMM. mAssigned is tested first, so an input
// the manager holds as unassigned is not looked up in the AMMs' flags.
int cAMMManagerBackend::ammPresence(int input) const
{
    if (input < 0 || input >= mAssigned.size() || !mAssigned[input])
        return -1;
    for (const cAMMBackend* amm : mAMMs)
        if (amm->HasInput(input))
            return amm->AMMNumber();
    return -1;
}

// Tells whether some AMM would lose inputs if the count became n. Changes nothing itself.
bool cAMMManagerBackend::changeToNumberOfAMMsIsDestructive(int n) const
{
    const int current = NumberOfAMMs();
    if (n < current) {
        // With fewer AMMs, those from n upwards disappear: going from 4 to 2 loses something only
        // if AMM index 2 or 3 has inputs.
        for (int amm = std::max(n, 0); amm < current; ++amm)
            if (!mAMMs[amm]->inputBackends().isEmpty())
                return true;
        return false;
    }
    // With more AMMs each one gets fewer positions: for 16 inputs, going from 2 to 4 cuts the room
    // from 8 to 4, so an AMM holding 5 would lose one. From an unknown count nothing is reported
    // as lost. Here n is above a positive count, so the division cannot be by zero.
    if (n > current && current > 0) {
        const int fits = mInputs / n;
        for (int amm = 0; amm < current; ++amm)
            if (mAMMs[amm]->inputBackends().size() > fits)
                return true;
    }
    return false;
}

// Runs when either the list or the number of AMMs changes, and rebuilds everything from both. With
// an unknown count the AMMs all end up with no inputs.
void cAMMManagerBackend::InputUpdateReceived()
{
    // Step 1: no input is assigned until the list says so.
    for (bool& assigned : mAssigned)
        assigned = false;
    const int amms = NumberOfAMMs();
    const int perAMM = SlotsPerAMM();
    const QList<int> list = mAssignments ? mAssignments->value() : QList<int>();
    // Step 2: each AMM's perAMM, read only as far as the list holds them; an entry that is no
    // input is ignored, and an input listed twice keeps its first position.
    for (int amm = 0; amm < kNumberOfAMMs; ++amm) {
        QList<bool> flags;
        for (int input = 0; input < mInputs; ++input)
            flags.append(false);
        if (amm < amms) {
            // AMM amm owns positions amm * perAMM up to, but not including, (amm + 1) * perAMM.
            // With 16 inputs and 4 AMMs, AMM index 1 reads positions 4 to 7.
            for (int position = amm * perAMM; position < (amm + 1) * perAMM && position < list.size(); ++position) {
                const int input = list[position];
                // mAssigned is shared by all AMMs, so an input listed again under a later AMM is
                // dropped too, and an input belongs to one AMM at most.
                if (input == kEmptySlot || input < 0 || input >= mInputs || mAssigned[input])
                    continue;
                flags[input] = true;
                mAssigned[input] = true;
            }
        }
        // Step 3.
        if (flags != mAMMs[amm]->InputAssigns())
            mAMMs[amm]->SetInputAssignsFromManager(flags);
    }
    // Step 4.
    NotifyInputChannelsOfAMMChanges();
}

// Builds the whole list anew from the AMMs' flags and sends it. With 8 inputs and 2 AMMs, inputs 0
// and 5 in the first and 2 in the second give 0, 5, empty, empty, 2, empty, empty, empty.
void cAMMManagerBackend::ChangedAssignedInputs()
{
    const int amms = NumberOfAMMs();
    // Without a usable count there is no telling which positions belong to which AMM, so the list
    // stays as it is.
    if (amms == 0) {
        DEBUG_ERR_TRACE("AMM: the unit's number of AMMs (%d) is not known; no assignment sent",
                        mNumberOfAMMs ? int(mNumberOfAMMs->value()) : 0);
        return;
    }
    const int perAMM = SlotsPerAMM();
    QList<int> list;
    // The list is always full length, with unused positions marked empty; a zero there would mean
    // the first input.
    for (int input = 0; input < mInputs; ++input)
        list.append(kEmptySlot);
    for (bool& assigned : mAssigned)
        assigned = false;
    for (int amm = 0; amm < amms; ++amm) {
        int placed = 0;
        for (int input = 0; input < mInputs; ++input) {
            // AMMs are visited in ascending order, so an input flagged in two of them stays with
            // the lower one.
            if (!mAMMs[amm]->HasInput(input) || mAssigned[input])
                continue;
            // Marked before the room check, so an input that no longer fits its AMM is not picked
            // up by a later one.
            mAssigned[input] = true;
            if (placed < perAMM)
                list[amm * perAMM + placed++] = input;
        }
    }
    // A changed list is stored, sent and read back at once (InputUpdateReceived): inputs beyond
    // an AMM's perAMM lose their flags. An unchanged one sends nothing.
    mAssignments->setValue(list);
    // Still needed after setValue: with an unchanged list InputUpdateReceived does not run, and
    // the inputs would hear nothing.
    NotifyInputChannelsOfAMMChanges();
}

// Both signals go to every input without comparing old and new state. They belong together,
// because bypassed() depends on the AMM the input is in.
void cAMMManagerBackend::NotifyInputChannelsOfAMMChanges()
{
    for (cAMMInputBackend* input : mInputBackends) {
        emit input->ammPresenceChanged();
        emit input->bypassedChanged();
    }
}

// The position in the list is the input number. The loop stops at the shorter of the two lists, so
// a short message leaves the remaining inputs at their last gain.
void cAMMManagerBackend::OutputGainsReceived()
{
    const QList<int> gains = mOutputGains->value();
    for (int input = 0; input < mInputBackends.size() && input < gains.size(); ++input)
        mInputBackends[input]->SetOutputGain(gains[input]);
}

// ---------------------------------------------------------------------------------------------
// One AMM

cAMMBackend::cAMMBackend(cAMMManagerBackend& manager, int amm)
    : mManager(manager)
    , mAMM(amm)
    , mBypass(manager.bypassDriver(amm))
    , mBestMic(manager.bestMicDriver(amm))
{
    // One flag per input from the start, all false, so mAssigns can be indexed by input number
    // before any list has arrived.
    for (int input = 0; input < manager.NumberOfInputs(); ++input)
        mAssigns.append(false);
    if (mBypass)
        connect(mBypass, &cParamHubBoolDriver::valueChanged, this, &cAMMBackend::bypassedChangedSlot);
}

// An AMM's bypass decides bypassed() for each of its inputs, so the change is passed on to them.
// The cast relies on SetInputBackends filling the list only from the manager's inputBackend().
void cAMMBackend::bypassedChangedSlot()
{
    for (QObject* input : mInputBackends)
        emit static_cast<cAMMInputBackend*>(input)->bypassedChanged();
}

// Takes the flags without calling ChangedAssignedInputs: they come from the unit's list and must
// not be sent back as a new one.
void cAMMBackend::SetInputAssignsFromManager(const QList<bool>& assigns)
{
    mAssigns = assigns;
    SetInputBackends();
}

// Rebuilds the object list from the flags in ascending input order, whatever order the unit's list
// had, and announces it even if the result is the same.
void cAMMBackend::SetInputBackends()
{
    mInputBackends.clear();
    for (int input = 0; input < mAssigns.size(); ++input)
        if (mAssigns[input])
            if (QObject* backend = mManager.inputBackend(input))
                mInputBackends.append(backend);
    emit inputBackendsChanged();
}

// Builds one page with a cell per input, each carrying the input number as its parameter;
// gridItemsChosen reads the chosen parameters as input numbers. Returns null while the number of
// AMMs is unknown.
cGridSelectionTabsBackend* cAMMBackend::createAssignedInputsGridSelection()
{
    const int perAMM = mManager.SlotsPerAMM();
    if (perAMM == 0) {
        DEBUG_ERR_TRACE("AMM %d: the unit's number of AMMs is not known; no selection offered", mAMM + 1);
        return nullptr;
    }
    const int inputs = mManager.NumberOfInputs();
    // The maximum is named only when it restricts the choice: 16 inputs over 4 AMMs show "(Maximum
    // 4)", a single AMM can take every input and shows none.
    const QString title = perAMM < inputs
                              ? QStringLiteral("Select Inputs for AMM %1 (Maximum %2)").arg(mAMM + 1).arg(perAMM)
                              : QStringLiteral("Select Inputs for AMM %1").arg(mAMM + 1);
    auto* tabs = new cGridSelectionTabsBackend(nullptr, 0, nGridSelectionMode::eMultipleSelectionSingleParam, title,
                                               this, 0, QString(), false, -1, -1, 200, 100);
    tabs->SetHasValidation(true);
    auto* page = new cGridSelectionBackend(nullptr, QString(), 8, 100, 30, QString(), true);
    QList<cGridSelectionBackendItem*> items;
    for (int input = 0; input < inputs; ++input) {
        cProcessingInput* channel = mManager.InputChannel(input);
        const bool stereo = channel && (channel->isStereoLHS() || channel->isStereoRHS());
        if (stereo) {
            // Stereo inputs cannot be assigned: an empty, invisible cell keeps the grid's places.
            auto* item = new cGridSelectionBackendItem(page, QString(), input, 0);
            item->SetVisible(false);
            item->SetSelectable(false);
            if (channel->isStereoLHS())
                item->SetBorderColour(channel->colour());
            items.append(item);
            continue;
        }
        const bool mine = HasInput(input);
        const QString text = QStringLiteral("%1: %2").arg(input + 1).arg(channel ? channel->name() : QString());
        auto* item = new cGridSelectionBackendItem(page, text, input, 0, mine);
        // Inputs of this AMM and free ones can be chosen. An input held by another AMM stays
        // visible but locked, so it has to be released there first.
        item->SetSelectable(mine || mManager.ammPresence(input) < 0);
        item->SetVisible(true);
        item->SetMinimumPixelSize(10);
        if (channel)
            item->SetBorderColour(channel->colour());
        items.append(item);
    }
    page->SetItems(items);
    tabs->SetGrids({page});
    return tabs;
}

// An empty string accepts the selection; any other text is the reason for refusing it. Only the
// number of inputs is judged here, not which ones they are.
QString cAMMBackend::validateGridItemsChosen(int, QList<int> Params)
{
    const int perAMM = mManager.SlotsPerAMM();
    if (perAMM == 0)
        return QStringLiteral("Invalid selection: the number of AMMs is not known yet");
    if (Params.size() > perAMM)
        return QStringLiteral("Invalid selection: %1 Inputs selected, maximum for current AMM configuration is %2")
            .arg(Params.size())
            .arg(perAMM);
    return QString();
}

// The selection replaces this AMM's inputs completely, so an input missing from Params is released
// and an empty list clears the AMM.
void cAMMBackend::gridItemsChosen(int, QList<int> Params)
{
    // Checked before the flags are touched; otherwise the screen would show a choice that
    // ChangedAssignedInputs then declines to send.
    if (mManager.SlotsPerAMM() == 0) {
        DEBUG_ERR_TRACE("AMM %d: the unit's number of AMMs is not known; selection refused", mAMM + 1);
        return;
    }
    for (bool& flag : mAssigns)
        flag = false;
    for (int input : Params) {
        if (input < 0 || input >= mAssigns.size()) {
            DEBUG_ERR_TRACE("AMM %d: no input %d to assign", mAMM + 1, input);
            continue;
        }
        mAssigns[input] = true;
    }
    // The AMM's own list is refreshed first, then the manager collects the flags of all AMMs into
    // the list for the unit.
    SetInputBackends();
    mManager.ChangedAssignedInputs();
}

// ---------------------------------------------------------------------------------------------
// One input

cAMMInputBackend::cAMMInputBackend(cAMMManagerBackend& manager, int input, cProcessingInput* channel, int initialGain)
    : mManager(manager)
    , mInput(input)
    , mChannel(channel)
    , mOn(manager.onDriver(input))
    , mSolo(manager.soloDriver(input))
    , mChair(manager.chairDriver(input))
    , mPriorityLevel(manager.priorityLevelDriver(input))
    , mOutputGainZeroToOne(GainZeroToOne(initialGain))
{
    // The input's on switch is one of the things bypassed() depends on, so its change is forwarded
    // directly as bypassedChanged.
    if (mOn)
        connect(mOn, &cParamHubBoolDriver::valueChanged, this, &cAMMInputBackend::bypassedChanged);
    // Links the strip back to this object. An input without a strip still works, and
    // inputChannelBackend() then gives null.
    if (mChannel)
        mChannel->SetAMMInputBackend(this);
}

QObject* cAMMInputBackend::inputChannelBackend() const
{
    return mChannel ? mChannel->StripObject() : nullptr;
}

// True when the mixer does not act on the input: it is in no AMM, its AMM is bypassed, or its own
// switch is off. A missing on driver counts as off, a missing bypass driver as not bypassed.
bool cAMMInputBackend::bypassed() const
{
    const int amm = ammPresence();
    if (amm < 0)
        return true;
    const cParamHubBoolDriver* bypass = mManager.bypassDriver(amm);
    if (bypass && bypass->value())
        return true;
    return !(mOn && mOn->value());
}

// Maps the unit's gain linearly onto 0 to 1 after clamping it: kOutputGainMin and anything below
// give 0, kOutputGainMax and anything above give 1, and the value halfway between gives 0.5.
float cAMMInputBackend::GainZeroToOne(int g)
{
    const int clamped = std::clamp(g, cAMMManagerBackend::kOutputGainMin, cAMMManagerBackend::kOutputGainMax);
    return float(clamped - cAMMManagerBackend::kOutputGainMin) /
           float(cAMMManagerBackend::kOutputGainMax - cAMMManagerBackend::kOutputGainMin);
}

void cAMMInputBackend::SetOutputGain(int g)
{
    const float f = GainZeroToOne(g);
    // Exact comparison works here because equal gains give the same float. Gains beyond one end
    // clamp to the same value, so moving among them emits no signal.
    if (f == mOutputGainZeroToOne)
        return;
    mOutputGainZeroToOne = f;
    emit outputGainZeroToOneChanged();
}
