/*
 * Connects the unit's AEC channels to its input channels by way of insert patches: an input's
 * insert A send feeds a channel's near end, its insert B send the far end, and the AEC outputs
 * come back as the insert returns. A choice in a selection grid ends in cAECBackend, which writes
 * the patch table; the channels learn their ends by reading that table back in
 * NotifyInsertsChanged. Channels that share a far end form a multi-mic group, led by the lowest
 * channel, the root. An old assignment has to be cleared before a new one is patched, since
 * clearing also wipes the insert return.
 */
#include "SystemManager/Processing/AEC/AECBackend.h"

#include "Common/ChannelMapper/ChannelMapperDiscovery.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotMeterDriver.h"
#include "QtGUIComponents/VNNetDrivers/VNCCFormat.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Core/GridSelectionBackend.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/Core/PatchTableInterface.h"
#include "SystemManager/Core/ProcessingChannel.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"

namespace {

using ePatch = cChannelMapperDiscovery::ePatchType;

// Code ranges of the channel's settings.
constexpr UWORD kTrimMin = 28160; // -18 dB
// Gain codes step 256 to the dB around 32768 for 0 dB: (37376 - 32768) / 256 = 18.
constexpr UWORD kTrimMax = 37376; // +18 dB
constexpr UWORD kLevelMin = 1;
constexpr UWORD kLevelMax = 10;
// On the same scale: (9728 - 32768) / 256 = -90.
constexpr UWORD kComfortNoiseMin = 9728;  // -90 dB
constexpr UWORD kComfortNoiseMax = 25088; // -30 dB
// The meters' scale and ballistics.
constexpr GAIN kMeterBottom = -12288; // -48 dB
// Meter values also step 256 to the dB but have no offset: -12288 / 256 = -48, and 0 is 0 dB.
constexpr GAIN kMeterTop = 0;
constexpr GAIN kMeterAttack = 32767;
constexpr GAIN kMeterDecay = -768;
// Destinations walked when an insert B send is let go: 128 expander-link and 128 I/O-port
// outputs, 256 AEC inputs.
constexpr int kRemoteOutputs = 128;
// At four inputs a channel this covers 64 AEC channels.
constexpr int kAECInputs = 256;
// Each AEC channel has four inputs and four outputs.
constexpr int kPerChannel = 4;

sAudioSource Source(eAudioSourceType type, int number)
{
    return sAudioSource{type, UWORD(number)};
}

// The format must hold exactly one integer conversion, as asprintf takes the number on trust.
QString Numbered(const char* format, int number)
{
    return QString::asprintf(format, number);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// One channel

cAECChannelBackend::cAECChannelBackend(cConnectedUnit& unit, cAECBackend& backend, int channel)
    : cQObjectCppOwned(nullptr)
    , cHubBackend(this)
    , mUnit(unit)
    , mBackend(backend)
    , mChannel(channel)
{
    // Held while the hub, its drivers and the meters are made.
    cPollLockGuard lock;
    const QByteArray hubName = Numbered("SM AEC CHANNEL BACKEND HUB %d", channel + 1).toLatin1();
    // Names on the network count from 1 while mChannel counts from 0: channel 0 talks to "AEC
    // Channel 1".
    const std::string target = mUnit.ConnectedUnitPath(Numbered("AEC Channel %d", channel + 1).toLatin1().constData());
    mHub = MakeHub(hubName.constData(), target.c_str(), kHubParameters, false, false);
    mAGCToggle = mHub->BoolDriverForParam(kAGCToggleMethod, false);
    mFarEndTrim = mHub->CCDriverForParam(kFarEndTrimMethod, kTrimMin, kTrimMax, false, false);
    mGateToggle = mHub->BoolDriverForParam(kGateToggleMethod, false);
    mComfortNoiseLevel =
        mHub->CCDriverForParam(kComfortNoiseLevelMethod, kComfortNoiseMin, kComfortNoiseMax, false, false);
    mAdaptiveFilterToggle = mHub->BoolDriverForParam(kAdaptiveFilterToggleMethod, false);
    mAdaptiveFilterLevel = mHub->CCDriverForParam(kAdaptiveFilterLevelMethod, kLevelMin, kLevelMax, false, false);
    mNLPToggle = mHub->BoolDriverForParam(kNLPToggleMethod, false);
    mNLPLevel = mHub->CCDriverForParam(kNLPLevelMethod, kLevelMin, kLevelMax, false, false);
    mNoiseReductionToggle = mHub->BoolDriverForParam(kNoiseReductionToggleMethod, false);
    mNoiseReductionLevel = mHub->CCDriverForParam(kNoiseReductionLevelMethod, kLevelMin, kLevelMax, false, false);

    // Trim and comfort noise hold offset gain codes and are shown in dB with one decimal; the
    // three levels below are plain numbers from 1 to 10.
    for (cParamHubCCDriver* gain : {mFarEndTrim, mComfortNoiseLevel})
        gain->SetFormat(cVNCCFormat::Shared(cVNCCFormat::GAIN_OFFSET_DB, cVNCCFormat::ONE_DECIMAL_PLACE));
    for (cParamHubCCDriver* level : {mAdaptiveFilterLevel, mNLPLevel, mNoiseReductionLevel})
        level->SetFormat(cVNCCFormat::Shared(cVNCCFormat::NO_UNITS, cVNCCFormat::NO_DECIMAL_PLACES));

    const auto makeMeter = [&](const char* which, UWORD method) {
        const QByteArray name = QString::asprintf("SM AEC Meter %s %02d", which, channel + 1).toLatin1();
        auto* meter = new cQtSignalSlotMeterDriver(name.constData(), kMeterBottom, kMeterTop, kMeterAttack, kMeterDecay,
                                                   false, cQtSignalSlotMeterDriver::eNoBallistics, this);
        // Like every backend meter: linked while a page shows it.
        meter->LinkWhileShown("SM Meter Repeater", method);
        return meter;
    };
    // Meter methods are spaced four apart, one block to each channel: channel 2 uses the base plus
    // 8.
    mMeterSend = makeMeter("Send", UWORD(kMeterSendBase + kPerChannel * channel));
    mMeterReturn = makeMeter("Return", UWORD(kMeterReturnBase + kPerChannel * channel));
}

cAECChannelBackend::~cAECChannelBackend() = default;

void cAECChannelBackend::ReleaseBeforeHubs()
{
    // The gate driver belongs to an input channel and not to this one, so it could still signal
    // while this object is being taken down.
    if (mNearGateConnection)
        disconnect(mNearGateConnection);
}

void cAECChannelBackend::ReleaseOwnNetObjects()
{
    mMeterSend->DestroyDriver();
    mMeterReturn->DestroyDriver();
}

QObject* cAECChannelBackend::nearEndInputChannel() const
{
    return mNearEnd ? mNearEnd->StripObject() : nullptr;
}

QObject* cAECChannelBackend::farEndInputChannel() const
{
    return mFarEnd ? mFarEnd->StripObject() : nullptr;
}

QList<int> cAECChannelBackend::multiMicAECs() const
{
    return mBackend.multiMicAECs(mChannel);
}

// Null for a channel that is alone on its far end, although the backend's multiMicRoot gives such
// a channel its own number.
QObject* cAECChannelBackend::multiMicRoot() const
{
    return isMultiMic() ? mBackend.Channel(mBackend.multiMicRoot(mChannel)) : nullptr;
}

// Reads both ends afresh from the patch table. The assign and unassign methods write patches and
// leave mNearEnd and mFarEnd alone, so the ends follow the table whoever changed it.
void cAECChannelBackend::NotifyInsertsChanged()
{
    // Step 1.
    if (mNearGateConnection)
        disconnect(mNearGateConnection);
    // Emptied as well as disconnected, because the new near end may be missing or have no gate
    // driver, and then no connection replaces it.
    mNearGateConnection = QMetaObject::Connection();
    // Kept for the announcement below: an input that has just lost its AEC must refresh too.
    cProcessingInput* oldNear = mNearEnd;
    cProcessingInput* oldFar = mFarEnd;
    mNearEnd = nullptr;
    mFarEnd = nullptr;
    // Steps 2 and 3: the ends are what the patch table says.
    const sAudioSource nearSource =
        mBackend.SourceOf(cChannelMapperDiscovery::PATCH_TYPE_AEC_INPUT, kPerChannel * mChannel + 1);
    // A near end fed by something other than an insert A send leaves mNearEnd null. For channel 2
    // the table index read is 4 * 2 + 1 = 9.
    if (nearSource.mSourceType == AUDIO_SOURCE_INPUT_INSERT_A_SEND)
        mNearEnd = cProcessingInput::Of(mUnit.inputChannelBackend(nearSource.mSourceNumber));
    if (cParamHubBoolDriver* gateBypass = mNearEnd ? mNearEnd->GateBypassDriver() : nullptr)
        mNearGateConnection = connect(gateBypass, &cParamHubBoolDriver::valueChanged, this,
                                      &cAECChannelBackend::nearGateStatusChangedSlot);
    const sAudioSource farSource =
        mBackend.SourceOf(cChannelMapperDiscovery::PATCH_TYPE_AEC_INPUT, kPerChannel * mChannel);
    // The far end sits one index lower, at 8 for channel 2, and counts just when an insert B send
    // feeds it.
    if (farSource.mSourceType == AUDIO_SOURCE_INPUT_INSERT_B_SEND)
        mFarEnd = cProcessingInput::Of(mUnit.inputChannelBackend(farSource.mSourceNumber));
    // Step 4.
    emit nearEndInputChannelChanged();
    emit farEndInputChannelChanged();
    for (cProcessingInput* input : {mNearEnd, mFarEnd, oldNear, oldFar})
        if (input)
            input->AnnounceInsertsChanged();
    // Step 5.
    CheckForWarnings();
}

// Looks for a near end whose gate is in use. A multi-mic group shares one warning, kept by its
// first member, so a check started by another member writes to that channel and not to itself.
void cAECChannelBackend::CheckForWarnings()
{
    const QList<int> group = multiMicAECs();
    cAECChannelBackend* holder = group.size() >= 2 ? mBackend.Channel(group.first()) : this;
    if (!holder)
        return;
    holder->mWarning.clear();
    // Runs in channel order and stops at the first hit, so the text names one input even if
    // several gates are on.
    for (int member : group.size() >= 2 ? group : QList<int>{mChannel}) {
        const cAECChannelBackend* channel = mBackend.Channel(member);
        const cProcessingInput* nearEnd = channel ? channel->mNearEnd : nullptr;
        const cParamHubBoolDriver* gateBypass = nearEnd ? nearEnd->GateBypassDriver() : nullptr;
        // A bypass value of false means the gate is working, which is what the warning is about.
        if (gateBypass && !gateBypass->value()) {
            holder->mWarning =
                QStringLiteral("Input channel %1 Gate should be disabled").arg(nearEnd->channelNumber() + 1);
            break;
        }
    }
    // Sent whether or not the text has changed.
    emit holder->hasWarningChanged();
}

void cAECChannelBackend::nearGateStatusChangedSlot()
{
    CheckForWarnings();
}

cGridSelectionTabsBackend* cAECChannelBackend::createNearEndSelectGrid()
{
    // -1 stands for no input at present, and makes "Unassign" the current choice in the grid.
    return createSelectGrid(mNearEnd ? mNearEnd->channelNumber() : -1, true);
}

cGridSelectionTabsBackend* cAECChannelBackend::createFarEndSelectGrid()
{
    return createSelectGrid(mFarEnd ? mFarEnd->channelNumber() : -1, false);
}

// The grid number (0 near, 1 far) and each item's pair of numbers come back in gridItemChosen:
// Param1 is the input picked, or -1 for "Unassign", and Param2 the input held when the grid was
// made.
cGridSelectionTabsBackend* cAECChannelBackend::createSelectGrid(int current, bool nearEnd)
{
    auto* tabs = new cGridSelectionTabsBackend(
        nullptr, nearEnd ? 0 : 1, nGridSelectionMode::eSingleSelection,
        nearEnd ? QStringLiteral("Select Near-end Input") : QStringLiteral("Select Far-end Input"), this, 0,
        QStringLiteral("Unassign"), current == -1, -1, current, 200, 100);
    // Near-end choices need no question; shouldConfirmGridItemChosen has text for the far end
    // alone.
    tabs->SetMayNeedConfirm(!nearEnd);
    auto* page = new cGridSelectionBackend(nullptr, QStringLiteral("Inputs"), 8, 100, 30, QString(), true);
    QList<cGridSelectionBackendItem*> items;
    const int inputs = mUnit.unitNumberOfInputs();
    for (int input = 0; input < inputs; ++input) {
        auto* channel = cProcessingInput::Of(mUnit.inputChannelBackend(input));
        const QString name = channel ? channel->name() : QString();
        cGridSelectionBackendItem* item = nullptr;
        // The right half of a stereo pair gets a hidden item that can't be picked, so the list
        // still holds one item per input.
        if (channel && channel->isStereoRHS()) {
            item = new cGridSelectionBackendItem(page, QString(), input, current);
            item->SetVisible(false);
            item->SetSelectable(false);
            items.append(item);
            continue;
        }
        const QObject* assigned =
            nearEnd ? mBackend.assignedAECChannelForInsertA(input) : mBackend.assignedAECChannelForInsertB(input);
        // The left half stands for the pair, input 2 showing as "3/4: name", and can't be picked
        // either: the inserts go to mono inputs.
        if (channel && channel->isStereoLHS()) {
            item = new cGridSelectionBackendItem(
                page, QStringLiteral("%1/%2: %3").arg(input + 1).arg(input + 2).arg(name), input, current);
            item->SetSelectable(false);
        } else {
            item =
                new cGridSelectionBackendItem(page, QStringLiteral("%1: %2").arg(input + 1).arg(name), input, current);
            // An input is open if no AEC channel has it on this insert or if the lookup gives this
            // very channel.
            item->SetSelectable(!assigned || assigned == this);
        }
        item->SetVisible(true);
        item->SetHighlighted(assigned == this);
        item->SetMinimumPixelSize(10);
        if (channel)
            item->SetBorderColour(channel->colour());
        items.append(item);
    }
    page->SetItems(items);
    tabs->SetGrids({page});
    return tabs;
}

cGridSelectionTabsBackend* cAECChannelBackend::createAddMultiMicSelectGrid()
{
    auto* tabs = new cGridSelectionTabsBackend(nullptr, 2, nGridSelectionMode::eSingleSelection,
                                               QStringLiteral("Select AEC to add to multi-mic setup"), this, 0,
                                               QString(), false, 0, 0, 350, 100);
    auto* page = new cGridSelectionBackend(nullptr, QStringLiteral("AEC"), 4, 60, 30);
    QList<cGridSelectionBackendItem*> items;
    for (int aec = 0; aec < mBackend.NumberOfChannels(); ++aec) {
        const cAECChannelBackend* channel = mBackend.Channel(aec);
        auto* item = new cGridSelectionBackendItem(page, QStringLiteral("AEC %1").arg(aec + 1), aec, 0);
        // A channel can join just when both its ends are free, so adding it can't push out an
        // existing assignment.
        item->SetSelectable(aec != mChannel && !channel->mNearEnd && !channel->mFarEnd);
        item->SetVisible(true);
        item->SetMinimumPixelSize(10);
        items.append(item);
    }
    page->SetItems(items);
    tabs->SetGrids({page});
    return tabs;
}

QString cAECChannelBackend::shouldConfirmGridItemChosen(int Grid, int Param1, int)
{
    // Param1 of -1 is "Unassign"; in a group that takes the far end from every member, hence the
    // question.
    if (Grid == 1 && Param1 == -1 && isMultiMic())
        return QStringLiteral("\nUnassigning Far End will remove Multi-Mic setup.\n\nUnassign anyway?");
    return QString();
}

void cAECChannelBackend::gridItemChosen(int Grid, int Param1, int Param2)
{
    const int inputs = mUnit.unitNumberOfInputs();
    // In this grid Param1 is an AEC channel and not an input, so it is checked against the number
    // of channels.
    if (Grid == 2) {
        if (Param1 < 0 || Param1 >= mBackend.NumberOfChannels()) {
            DEBUG_ERR_TRACE("AEC %d: no AEC channel %d to add", mChannel + 1, Param1 + 1);
            return;
        }
        // Joining a group means sharing this channel's far end, so without one there is nothing to
        // add to.
        if (!mFarEnd)
            return;
        const int farEnd = mFarEnd->channelNumber();
        // Naming the new channel spares the feeds of the members already in the group; a -1 here
        // would break it up.
        mBackend.unassignInsertB(farEnd, Param1);
        mBackend.PatchFarEnd(farEnd, Param1);
        return;
    }
    // Picking the input already held changes nothing, and neither does "Unassign" with no input
    // held (-1 and -1).
    if ((Grid != 0 && Grid != 1) || Param1 == Param2)
        return;
    // -1 is let through on both sides, as it means no input.
    if (Param1 >= inputs || Param1 < -1 || Param2 >= inputs || Param2 < -1) {
        DEBUG_ERR_TRACE("AEC %d: input %d or %d is not one of the unit's %d", mChannel + 1, Param1 + 1, Param2 + 1,
                        inputs);
        return;
    }
    if (Grid == 1) {
        // Copied before any patch is touched: the group is worked out from the shared far end and
        // is gone once that is cleared and read back.
        const QList<int> group = isMultiMic() ? multiMicAECs() : QList<int>{mChannel};
        // -1 takes the old input away from all AEC channels, so the whole group moves together.
        if (Param2 >= 0)
            mBackend.unassignInsertB(Param2, -1);
        if (Param1 >= 0)
            for (int aec : group) {
                // With group {0, 2} and input 5, the first pass feeds AEC input 0 and the second
                // AEC input 8; naming the channel keeps the second pass from undoing the first.
                mBackend.unassignInsertB(Param1, aec);
                mBackend.PatchFarEnd(Param1, aec);
            }
        return;
    }
    // The old near end is released first; with "Unassign" that is all that happens.
    if (Param2 >= 0)
        mBackend.unassignInsertA(Param2);
    if (Param1 >= 0)
        mBackend.assignInsertA(Param1, mChannel);
}

void cAECChannelBackend::unassignNearFar()
{
    // Leaves just this channel's far end; other members of a group keep theirs.
    if (mFarEnd)
        mBackend.unassignInsertB(mFarEnd->channelNumber(), mChannel);
    if (mNearEnd)
        mBackend.unassignInsertA(mNearEnd->channelNumber());
}

void cAECChannelBackend::unassignAllMultiMic()
{
    if (!isMultiMic())
        return;
    // Taken while the far end is still shared, since clearing it below dissolves the group and the
    // near ends could no longer be found through it.
    const QList<int> group = multiMicAECs();
    if (mFarEnd)
        mBackend.unassignInsertB(mFarEnd->channelNumber(), -1);
    for (int member : group)
        if (const cAECChannelBackend* channel = mBackend.Channel(member))
            if (channel->mNearEnd)
                mBackend.unassignInsertA(channel->mNearEnd->channelNumber());
}

// ---------------------------------------------------------------------------------------------
// The channels

cAECBackend::cAECBackend(cConnectedUnit& unit, int channels, QObject* parent)
    : cQObjectCppOwned(parent)
    , cHubBackend(this)
    , mUnit(unit)
{
    // Held across the whole loop; each channel's constructor takes the lock again inside it.
    cPollLockGuard lock;
    for (int channel = 0; channel < channels; ++channel) {
        // The channel gets a reference to a backend still being built, so its constructor may
        // store it but must not ask it about other channels.
        mOwnedChannels.emplace_back(new cAECChannelBackend(unit, *this, channel));
        mChannels.append(mOwnedChannels.back().get());
    }
}

cAECBackend::~cAECBackend()
{
    // Channels not let go of yet (a backend never released) go the same way, in order.
    for (tNetOwnerPtr<cAECChannelBackend>& channel : mOwnedChannels)
        channel.reset();
    mChannels.clear();
}

void cAECBackend::ReleaseOwnNetObjects()
{
    for (tNetOwnerPtr<cAECChannelBackend>& channel : mOwnedChannels)
        channel.reset();
}

// Reports a bad number, unlike Channel, which quietly gives null for callers that test for it.
QObject* cAECBackend::aecChannelBackend(int WhichAECChannel) const
{
    if (WhichAECChannel < 0 || WhichAECChannel >= mChannels.size()) {
        DEBUG_ERR_TRACE("AEC: no channel %d (the unit has %d)", WhichAECChannel, int(mChannels.size()));
        return nullptr;
    }
    return mChannels[WhichAECChannel];
}

cAECChannelBackend* cAECBackend::Channel(int channel) const
{
    return channel >= 0 && channel < mChannels.size() ? mChannels[channel] : nullptr;
}

// Gives the lowest channel with neither end in use, or -1 if there is none; one end in use is
// enough to pass a channel over.
int cAECBackend::nextAvailableUnassigned() const
{
    for (const cAECChannelBackend* channel : mChannels)
        if (!channel->NearEnd() && !channel->FarEnd())
            return channel->channelNumber();
    return -1;
}

bool cAECBackend::hasAvailableUnasssigned() const
{
    return nextAvailableUnassigned() >= 0;
}

QObject* cAECBackend::assignedAECChannelForInsertA(int WhichInputChannel) const
{
    for (cAECChannelBackend* channel : mChannels)
        if (channel->NearEnd() && channel->NearEnd()->channelNumber() == WhichInputChannel)
            return channel;
    return nullptr;
}

// Several channels may share the input; the lowest is given, which is the root of the group.
QObject* cAECBackend::assignedAECChannelForInsertB(int WhichInputChannel) const
{
    for (cAECChannelBackend* channel : mChannels)
        if (channel->FarEnd() && channel->FarEnd()->channelNumber() == WhichInputChannel)
            return channel;
    return nullptr;
}

// Groups by the far ends last read back. With input 5 as far end of channels 0 and 2, either gives
// {0, 2}, in rising order, so the first entry is the root.
QList<int> cAECBackend::multiMicAECs(int channel) const
{
    const cAECChannelBackend* self = Channel(channel);
    QList<int> group;
    if (!self || !self->FarEnd())
        return group;
    for (const cAECChannelBackend* other : mChannels)
        if (other->FarEnd() == self->FarEnd())
            group.append(other->channelNumber());
    // A channel alone on its far end is no group, so callers get an empty list or at least two
    // members.
    if (group.size() < 2)
        group.clear();
    return group;
}

// Gives the group's first channel, the channel itself if it is alone on its far end, or -1 without
// a far end.
int cAECBackend::multiMicRoot(int channel) const
{
    const QList<int> group = multiMicAECs(channel);
    if (!group.isEmpty())
        return group.first();
    const cAECChannelBackend* self = Channel(channel);
    return self && self->FarEnd() ? channel : -1;
}

cGridSelectionTabsBackend* cAECBackend::createAssignAECSelectGrid(int WhichInputChannel, bool NearEnd)
{
    // Returns null for an input the unit doesn't have, so the caller must test the result.
    if (!Input(WhichInputChannel))
        return nullptr;
    auto* tabs = new cGridSelectionTabsBackend(nullptr, NearEnd ? 0 : 1, nGridSelectionMode::eSingleSelection,
                                               QStringLiteral("Select AEC"), this, 0, QString(), false, 0, 0, 350, 100);
    auto* page = new cGridSelectionBackend(nullptr, QStringLiteral("AEC"), 4, 60, 30, QString(), true);
    QList<cGridSelectionBackendItem*> items;
    for (const cAECChannelBackend* channel : mChannels) {
        const int aec = channel->channelNumber();
        // The AEC channel and the input come back in this order as the last two arguments of
        // gridItemChosen.
        auto* item = new cGridSelectionBackendItem(page, QStringLiteral("AEC %1").arg(aec + 1), aec, WhichInputChannel);
        // Just the end being assigned has to be free; the other may be in use.
        item->SetSelectable(NearEnd ? !channel->NearEnd() : !channel->FarEnd());
        item->SetVisible(true);
        item->SetMinimumPixelSize(10);
        items.append(item);
    }
    page->SetItems(items);
    tabs->SetGrids({page});
    return tabs;
}

void cAECBackend::gridItemChosen(int grid, int aecChannel, int inputChannel)
{
    if (grid == 0)
        assignInsertA(inputChannel, aecChannel);
    else
        assignInsertB(inputChannel, aecChannel);
}

// Doubles as the check of an input number: null means it is not valid, and the trace has been
// written.
cProcessingInput* cAECBackend::Input(int input) const
{
    auto* channel = cProcessingInput::Of(mUnit.inputChannelBackend(input));
    if (!channel)
        DEBUG_ERR_TRACE("AEC: no input %d (the unit has %d)", input + 1, mUnit.unitNumberOfInputs());
    return channel;
}

void cAECBackend::Patch(int patchType, int index, sAudioSource source) const
{
    // Without a patch table the write is dropped, and SourceOf answers kNoAudioSource.
    if (cPatchTableInterface* patches = mUnit.PatchTable())
        patches->SetPatchSource(ePatch(patchType), UWORD(index), source);
}

sAudioSource cAECBackend::SourceOf(int patchType, int index) const
{
    cPatchTableInterface* patches = mUnit.PatchTable();
    return patches ? patches->PatchSource(ePatch(patchType), UWORD(index)) : kNoAudioSource;
}

void cAECBackend::assignInsertA(int input, int aec)
{
    // Both numbers are checked before the old assignment is cleared, so a bad one leaves the
    // patches as they were.
    if (!Channel(aec)) {
        DEBUG_ERR_TRACE("AEC: no channel %d (the unit has %d)", aec + 1, int(mChannels.size()));
        return;
    }
    if (!Input(input))
        return;
    unassignInsertA(input);
    PatchNearEnd(input, aec);
}

void cAECBackend::assignInsertB(int input, int aec)
{
    if (!Channel(aec)) {
        DEBUG_ERR_TRACE("AEC: no channel %d (the unit has %d)", aec + 1, int(mChannels.size()));
        return;
    }
    if (!Input(input))
        return;
    // Other AEC channels fed by this input stay patched, and that is how a group comes about:
    // giving input 5 to channel 2 while channel 0 has it leaves both.
    unassignInsertB(input, aec);
    PatchFarEnd(input, aec);
}

// Patches the send and the return as a pair. For channel 2 the input's insert A send goes to AEC
// input 9 and its return comes from AEC output 8.
void cAECBackend::PatchNearEnd(int input, int aec)
{
    cProcessingInput* channel = Input(input);
    if (!channel || !Channel(aec))
        return;
    Patch(cChannelMapperDiscovery::PATCH_TYPE_AEC_INPUT, kPerChannel * aec + 1,
          Source(AUDIO_SOURCE_INPUT_INSERT_A_SEND, input));
    Patch(cChannelMapperDiscovery::PATCH_TYPE_INSERT_RETURN_A, input,
          Source(AUDIO_SOURCE_EXPANDER_MODULE_OUTPUT, kPerChannel * aec));
    if (cParamHubUBYTEDriver* level = channel->insertAOperatingLevelDriver())
        level->setValue(0);
    // Takes the insert out of bypass, without which the input would not pass through the AEC.
    if (cParamHubBoolDriver* bypass = channel->insertABypassDriver())
        bypass->setValue(false);
}

// For channel 2 the insert B send goes to AEC input 8 and the return comes from output 10. Clear
// the input's earlier insert B patches first with unassignInsertB.
void cAECBackend::PatchFarEnd(int input, int aec)
{
    cProcessingInput* channel = Input(input);
    if (!channel || !Channel(aec))
        return;
    Patch(cChannelMapperDiscovery::PATCH_TYPE_AEC_INPUT, kPerChannel * aec,
          Source(AUDIO_SOURCE_INPUT_INSERT_B_SEND, input));
    Patch(cChannelMapperDiscovery::PATCH_TYPE_INSERT_RETURN_B, input,
          Source(AUDIO_SOURCE_EXPANDER_MODULE_OUTPUT, kPerChannel * aec + 2));
    // The return just written is this channel's own output. If channel 0 has the same far end,
    // this moves it to the root's output, 2; it has to follow the feed patch, which it reads.
    VerifyAllInsertBReturns();
    if (cParamHubUBYTEDriver* level = channel->insertBOperatingLevelDriver())
        level->setValue(0);
    if (cParamHubBoolDriver* bypass = channel->insertBBypassDriver())
        bypass->setValue(false);
}

void cAECBackend::unassignInsertA(int input)
{
    UnassignInsert(input, 0);
}

void cAECBackend::UnassignInsert(int input, int insert)
{
    if (cProcessingInput* channel = Input(input))
        channel->unassignInsert(insert);
}

// Clears the places fed by the input's insert B send. With aec at -1 that takes in all AEC
// channels; with a channel number, the AEC inputs of other channels are spared.
void cAECBackend::unassignInsertB(int input, int aec)
{
    if (!Input(input))
        return;
    const sAudioSource send = Source(AUDIO_SOURCE_INPUT_INSERT_B_SEND, input);
    int kept = 0;
    const auto walk = [&](int patchType, int count) {
        for (int index = 0; index < count; ++index) {
            if (!(SourceOf(patchType, index) == send))
                continue;
            // Four inputs belong to each channel, so indexes 8 to 11 divide down to channel 2.
            if (patchType == cChannelMapperDiscovery::PATCH_TYPE_AEC_INPUT && aec != -1 && index / kPerChannel != aec) {
                ++kept;
                continue;
            }
            Patch(patchType, index, kNoAudioSource);
        }
    };
    walk(cChannelMapperDiscovery::PATCH_TYPE_LOCAL_OUTPUT, mUnit.unitNumberOfLocalOutputs());
    walk(cChannelMapperDiscovery::PATCH_TYPE_TETHER_OUTPUT, kRemoteOutputs);
    walk(cChannelMapperDiscovery::PATCH_TYPE_IO_PORT_OUTPUT, kRemoteOutputs);
    walk(cChannelMapperDiscovery::PATCH_TYPE_AEC_INPUT, kAECInputs);
    // An input has one insert B return for all the channels it feeds, so it is cleared just when
    // no AEC input was spared.
    if (kept == 0)
        Patch(cChannelMapperDiscovery::PATCH_TYPE_INSERT_RETURN_B, input, kNoAudioSource);
}

void cAECBackend::VerifyAllInsertBReturns()
{
    // The group of a far end is read from the patch table as it is now, not from the ends last
    // read back: a channel just patched to a shared far end must already return through the
    // group's root.
    for (int aec = 0; aec < mChannels.size(); ++aec) {
        const sAudioSource feed = SourceOf(cChannelMapperDiscovery::PATCH_TYPE_AEC_INPUT, kPerChannel * aec);
        // A channel with no insert B send on its far end has no return to check.
        if (feed.mSourceType != AUDIO_SOURCE_INPUT_INSERT_B_SEND)
            continue;
        int root = aec;
        // Looks through lower channels for the same feed; the first found is the root, and without
        // one the channel is its own.
        for (int other = 0; other < aec; ++other)
            if (SourceOf(cChannelMapperDiscovery::PATCH_TYPE_AEC_INPUT, kPerChannel * other) == feed) {
                root = other;
                break;
            }
        const sAudioSource output = Source(AUDIO_SOURCE_EXPANDER_MODULE_OUTPUT, kPerChannel * root + 2);
        // Written just where it differs, so a table already in order is left untouched.
        if (!(SourceOf(cChannelMapperDiscovery::PATCH_TYPE_INSERT_RETURN_B, feed.mSourceNumber) == output))
            Patch(cChannelMapperDiscovery::PATCH_TYPE_INSERT_RETURN_B, feed.mSourceNumber, output);
    }
}

// Two passes, since a group depends on the far ends of all channels: signalled within the first,
// multiMicChanged would have listeners read groups made of new and old ends.
void cAECBackend::NotifyInsertChanged()
{
    for (cAECChannelBackend* channel : mChannels)
        channel->NotifyInsertsChanged();
    for (cAECChannelBackend* channel : mChannels)
        emit channel->multiMicChanged();
}
