/*
 * Keeps the list of sources one zone can select between and mirrors it with the unit. Names,
 * colours, on levels, types and channels lie in arrays by slot, and the list model holds one item
 * for each slot in use. Messages from the unit pass through queued signals to slots that update
 * arrays and items without sending. An edit on an item goes through its setter to the selector,
 * which stores it and sends it under the poll lock. Arrays must be filled before an item is built,
 * because its constructor reads them, and the model needs its new length before the table is sent.
 */
#include "SystemManager/Channels/SourceSelectorBackend.h"

#include "AES-Standards/Convert.h"
#include "SystemManager/Channels/InputChannelBackend.h"
#include "SystemManager/Core/ChannelGridPage.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Core/GridSelectionBackend.h"
#include "SystemManager/Core/ProcessingChannel.h"
#include "SystemManager/Core/StripColours.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

#include <algorithm>
#include <utility>

// ---------------------------------------------------------------------------------------------
// Drivers

cSourceSelectorOnLevelAdapter::cSourceSelectorOnLevelAdapter(cSourceSelectorSourceBackend& source)
    : cAdaptingCCDriver(&source, 0x6C00, 0x8A00, false)
    , mSource(source)
{
    // setOnLevel and SetOnLevelFromNW both emit this signal, so the driver is told of a new level
    // whether it came from a control or from the unit.
    connect(&source, &cSourceSelectorSourceBackend::onLevelChanged, this, &cAdaptingCCDriver::networkValueChanged);
}

int cSourceSelectorOnLevelAdapter::ReadValue() const
{
    return mSource.onLevel();
}

void cSourceSelectorOnLevelAdapter::WriteValue(int value)
{
    mSource.setOnLevel(value);
}

cSourceSelectorFadeTimeAdapter::cSourceSelectorFadeTimeAdapter(cSourceSelectorBackend& backend, bool on)
    : cAdaptingCCDriver(&backend, 0, 500, false)
    , mBackend(backend)
    , mOn(on)
{
    // Connects only the signal of this adapter's own fade time, so a change of the other one does
    // not reach it. The range 0 to 500 is 0 to 10 seconds at the 50 steps a second that
    // fadeTimeText uses.
    connect(&backend, on ? &cSourceSelectorBackend::onFadeTimeChanged : &cSourceSelectorBackend::offFadeTimeChanged,
            this, &cAdaptingCCDriver::networkValueChanged);
}

int cSourceSelectorFadeTimeAdapter::ReadValue() const
{
    return mOn ? mBackend.onFadeTime() : mBackend.offFadeTime();
}

void cSourceSelectorFadeTimeAdapter::WriteValue(int value)
{
    if (mOn)
        mBackend.setOnFadeTime(value);
    else
        mBackend.setOffFadeTime(value);
}

// ---------------------------------------------------------------------------------------------
// One source

cSourceSelectorSourceBackend::cSourceSelectorSourceBackend(cSourceSelectorBackend& backend, int slot)
    : cQObjectCppOwned(backend.Unit().BackendParent())
    , mBackend(backend)
    , mSlot(slot)
    , mName(backend.SlotName(slot))
    , mColourIndex(backend.SlotColour(slot))
    , mOnLevel(backend.SlotOnLevel(slot))
    , mChannelType(backend.SlotType(slot))
    , mChannel(backend.SlotChannel(slot))
    , mOnLevelDriver(new cSourceSelectorOnLevelAdapter(*this))
{
}

cSourceSelectorSourceBackend::~cSourceSelectorSourceBackend() = default;

void cSourceSelectorSourceBackend::setName(const QString& name)
{
    // This cut counts characters, not bytes, so a name with multi-byte characters can still be too
    // long for the unit. NameBytes makes the byte cut when the name is sent, and the item and the
    // array keep the longer text.
    const QString cut = name.left(cSourceSelectorBackend::kNameBytes);
    if (cut == mName)
        return;
    mName = cut;
    mBackend.setSourceName(mSlot, cut);
    emit nameChanged();
}

void cSourceSelectorSourceBackend::setColourIndex(int colour)
{
    if (colour == mColourIndex)
        return;
    mColourIndex = colour;
    mBackend.setSourceColourIndex(mSlot, colour);
    emit colourIndexChanged();
}

QColor cSourceSelectorSourceBackend::colour() const
{
    // An index the unit sent outside the strip colours shows as the first colour; the swatch is
    // read on every repaint, so it is not reported each time.
    return nStripColours::ColourForIndex(mColourIndex >= 0 && mColourIndex <= 7 ? UBYTE(mColourIndex) : 0);
}

// The item stores the level before calling the selector. setSourceOnLevel then finds the item
// already at that level and leaves it alone, so onLevelChanged is emitted once, here, and not
// twice.
void cSourceSelectorSourceBackend::setOnLevel(int level)
{
    if (level == mOnLevel)
        return;
    mOnLevel = level;
    mBackend.setSourceOnLevel(mSlot, level);
    emit onLevelChanged();
}

// The setters for values from the unit change the item and signal, but do not call the selector,
// so a received value is not sent back.
void cSourceSelectorSourceBackend::setNameFromNW(const QString& name)
{
    if (name == mName)
        return;
    mName = name;
    emit nameChanged();
}

void cSourceSelectorSourceBackend::setColourIndexFromNW(int colour)
{
    if (colour == mColourIndex)
        return;
    mColourIndex = colour;
    emit colourIndexChanged();
}

// Unlike the name and colour setters this one signals an unchanged level too, so the driver hears
// of each level that arrives.
void cSourceSelectorSourceBackend::SetOnLevelFromNW(int level)
{
    mOnLevel = level;
    emit onLevelChanged();
}

// Only updates the item. The selector's setSourceChannel is the way to change the stored entry and
// inform the unit; it calls this method in turn.
void cSourceSelectorSourceBackend::setChannel(int ChannelType, int Channel)
{
    mChannelType = ChannelType;
    mChannel = Channel;
    emit channelChanged();
}

// The popup offers the kind of source the slot already has, so an input can be swapped for another
// input but not for a group. The grid type passed along (0 inputs, 1 groups, 2 presets) is what
// gridItemChosen turns back into a source type.
cGridSelectionTabsBackend* cSourceSelectorSourceBackend::createSourceSelectGrid()
{
    if (mChannelType == eSourceSelectorInput || mChannelType == eSourceSelectorGroup) {
        const bool input = mChannelType == eSourceSelectorInput;
        auto* tabs =
            new cGridSelectionTabsBackend(nullptr, input ? 0 : 1, nGridSelectionMode::eSingleSelection,
                                          (input ? QStringLiteral("Select Channel for Source ")
                                                 : QStringLiteral("Select Control Group for Source ")) +
                                              mName,
                                          this, 0, QString(), false, 0, 0, cSourceSelectorBackend::kGridMinimumWidth,
                                          cSourceSelectorBackend::kGridMinimumHeight);
        tabs->SetGrids(
            {input ? mBackend.InputsGrid(tabs, true, mChannel) : mBackend.GroupsGrid(tabs, false, true, mChannel)});
        return tabs;
    }
    return mBackend.Unit().createSceneGridSelection(QStringLiteral("Select Preset for Source ") + mName, this, 2,
                                                    mChannel, false, false, true, false);
}

// The chosen number arrives in param1, because the grids for a single source are built with
// inputFirst set. The other parameter is a constant 0 in those cells and is ignored.
void cSourceSelectorSourceBackend::gridItemChosen(int gridType, int param1, int)
{
    const int type =
        gridType == 0 ? eSourceSelectorInput : (gridType == 1 ? eSourceSelectorGroup : eSourceSelectorPreset);
    mBackend.setSourceChannel(mSlot, type, param1);
}

QString cSourceSelectorSourceBackend::channelName() const
{
    // Tested before the type, so a source without a channel reads "All Off" whatever its type, and
    // the number is not looked up as an input or scene.
    if (mChannel == cSourceSelectorBackend::kNoChannel)
        return QStringLiteral("All Off");
    const cConnectedUnit& unit = mBackend.Unit();
    if (mChannelType == eSourceSelectorGroup) {
        // The control groups have no backends yet: every group is reported as unknown.
        DEBUG_ERR_TRACE("Source Control Group Channel invalid (%d)", mChannel);
        return QString();
    }
    if (mChannelType != eSourceSelectorInput)
        return unit.SceneLabel(mChannel);
    const auto* input = mChannel >= 0 && mChannel < unit.unitNumberOfInputs()
                            ? qobject_cast<const cInputChannelBackend*>(unit.inputChannelBackend(mChannel))
                            : nullptr;
    if (!input) {
        DEBUG_ERR_TRACE("Source Input Channel invalid (%d)", mChannel);
        return QString();
    }
    // Channels count from 0 and labels from 1: the left side of a stereo pair at channel 4 reads
    // "5/6: name", a mono input there "5: name".
    if (input->isStereoLHS())
        return QStringLiteral("%1/%2: %3").arg(mChannel + 1).arg(mChannel + 2).arg(input->name());
    return QStringLiteral("%1: %2").arg(mChannel + 1).arg(input->name());
}

void cSourceSelectorSourceBackend::pasteMultiple(const QString& text)
{
    // Blank lines are dropped before slots are counted, so they do not skip a source. Pasting "A",
    // an empty line and "B" on slot 2 names slot 2 "A" and slot 3 "B". Names beyond the last
    // source are ignored, since Source returns null there.
    QStringList names;
    for (const QString& part : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!part.trimmed().isEmpty())
            names.append(part.trimmed());
    for (int k = 0; k < names.size(); ++k)
        if (cSourceSelectorSourceBackend* item = mBackend.Source(mSlot + k))
            item->setName(names[k]);
}

// ---------------------------------------------------------------------------------------------
// The selector: construction

cSourceSelectorBackend::cSourceSelectorBackend(QObject* parent, cConnectedUnit& unit, int zone, const char* name,
                                               const std::string& unitPath)
    : cQObjectCppOwned(parent)
    , cNetObject(name, kParameters, false, false)
    , mUnit(unit)
    , mZone(zone)
    , mUnitPath(unitPath)
    , mSources(new cQmlObjectListModel<cSourceSelectorSourceBackend>(unit.BackendParent()))
    , mOnFadeDriver(new cSourceSelectorFadeTimeAdapter(*this, true))
    , mOffFadeDriver(new cSourceSelectorFadeTimeAdapter(*this, false))
{
    // Queued, so each slot runs later from the event loop of the thread this object lives in,
    // whichever thread EntrypointMessage was called on. Arrays, items and the model are therefore
    // not touched while a message is being handled.
    connect(this, &cSourceSelectorBackend::sourcesFromNWInternalSignal, this,
            &cSourceSelectorBackend::sourcesFromNWInternalSignalSlot, Qt::QueuedConnection);
    connect(this, &cSourceSelectorBackend::sourceNameFromNWInternalSignal, this,
            &cSourceSelectorBackend::sourceNameFromNWInternalSignalSlot, Qt::QueuedConnection);
    connect(this, &cSourceSelectorBackend::sourceColourIndexFromNWInternalSignal, this,
            &cSourceSelectorBackend::sourceColourIndexFromNWInternalSignalSlot, Qt::QueuedConnection);
    connect(this, &cSourceSelectorBackend::sourceOnLevelFromNWInternalSignal, this,
            &cSourceSelectorBackend::sourceOnLevelFromNWInternalSignalSlot, Qt::QueuedConnection);
    connect(this, &cSourceSelectorBackend::onFadeTimeFromNWInternalSignal, this,
            &cSourceSelectorBackend::onFadeTimeFromNWInternalSignalSlot, Qt::QueuedConnection);
    connect(this, &cSourceSelectorBackend::offFadeTimeFromNWInternalSignal, this,
            &cSourceSelectorBackend::offFadeTimeFromNWInternalSignalSlot, Qt::QueuedConnection);
    connect(this, &cSourceSelectorBackend::currentSourceFromNWInternalSignal, this,
            &cSourceSelectorBackend::currentSourceFromNWInternalSignalSlot, Qt::QueuedConnection);
}

cSourceSelectorBackend::~cSourceSelectorBackend()
{
    {
        // Unregister runs under the poll lock and before the items are released. The inner block
        // ends the lock there, so it is not held while items and model go.
        cPollLockGuard lock;
        Unregister();
    }
    for (cSourceSelectorSourceBackend* item : mSources->toList())
        item->deleteLater();
    delete mSources;
}

void cSourceSelectorBackend::LinkToUnit()
{
    {
        cPollLockGuard lock;
        // Without a system builder nothing is linked and mLinkedToUnit stays false, so a later
        // call can still link and signal.
        if (!gSystemBuilder)
            return;
        sParameterLinkingCommand link;
        link.SetSourcePath(mUnitPath.c_str());
        link.SetDestinationPath(GetName());
        link.Sync = 1;
        link.Bidirect = 1;
        // Each parameter is linked to the same number on the unit's side. Four belong to the whole
        // selector and three to each slot; all kMaxSources slots are linked, including those
        // without an item yet.
        const auto add = [&](UWORD method) {
            link.SourceParam = method;
            link.DestParam = method;
            gSystemBuilder->AddLinkCommandToList(link, true);
        };
        for (UWORD method : {kTableMethod, kOnFadeMethod, kOffFadeMethod, kCurrentSourceMethod})
            add(method);
        for (int n = 0; n < kMaxSources; ++n) {
            add(UWORD(kOnLevelMethod + n));
            add(UWORD(kNameMethod + n));
            add(UWORD(kColourMethod + n));
        }
    }
    // Signalled after the guard: the strip's selector button follows it.
    if (!mLinkedToUnit) {
        mLinkedToUnit = true;
        emit linkedToUnitChanged();
    }
}

QByteArray cSourceSelectorBackend::NameBytes(const QString& name)
{
    QByteArray bytes = name.toUtf8();
    if (bytes.size() <= kNameBytes)
        return bytes;
    // Step back over continuation bytes so that the cut falls before a character's first byte.
    int end = kNameBytes;
    // Reading bytes[end] is in range because the text is longer than kNameBytes here. If the last
    // byte that fits is the first of the two bytes of "é" (C3 A9), end starts on A9, steps back to
    // C3, and the whole character is left out. If both bytes fit, end starts on the next
    // character's first byte and does not move.
    while (end > 0 && (UBYTE(bytes[end]) & 0xC0) == 0x80)
        --end;
    return bytes.left(end);
}

cSourceSelectorSourceBackend* cSourceSelectorBackend::Source(int slot) const
{
    // Null for a slot without an item. Callers rely on this to store a value for a slot that the
    // list does not reach yet.
    return slot >= 0 && slot < mSources->count() ? mSources->at(slot) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// From the unit

bool cSourceSelectorBackend::Long(const cVNNetMessage& message, int bytes)
{
    if (message.GetLength() >= bytes)
        return true;
    DEBUG_ERR_TRACE("Source selector parameter %d: %d bytes, %d expected; ignored", message.GetMethod(),
                    message.GetLength(), bytes);
    return false;
}

void cSourceSelectorBackend::EntrypointMessage(cVNNetMessage& message)
{
    // The level, name and colour parameters form blocks of one number per slot, so kNameMethod + 3
    // is the name of slot 3. The range tests need the blocks in the order level, name, colour, on
    // fade. The difference becomes the slot, which the receiving slots use as an array index
    // without a test of their own, so a block must not be wider than kMaxSources.
    const UWORD method = message.GetMethod();
    if (method == kTableMethod) {
        // Whole entries only: a short table yields the entries it holds.
        const int entries = std::min(kMaxSources, int(message.GetLength()) / 4);
        QList<int> sources;
        for (int k = 0; k < entries; ++k) {
            // The used entries stand at the front of the table, so the first one not in use ends
            // the list, and whatever follows it is not read.
            if (!UBYTEToBool(message.GetDataBufferUBYTE(UWORD(4 * k))))
                break;
            // Type and channel are flattened into one list of pairs: two sources of type 0 on
            // channel 4 and type 1 on channel 7 give 0, 4, 1, 7. The receiving slot halves the
            // size to get the count.
            sources.append(message.GetDataBufferUBYTE(UWORD(4 * k + 1)));
            sources.append(message.GetDataBufferUWORD(UWORD(4 * k + 2)));
        }
        emit sourcesFromNWInternalSignal(sources);
    } else if (method >= kOnLevelMethod && method < kNameMethod) {
        if (Long(message, 2))
            emit sourceOnLevelFromNWInternalSignal(method - kOnLevelMethod, message.GetDataBufferUWORD(0));
    } else if (method >= kNameMethod && method < kColourMethod) {
        if (!Long(message, 1))
            return;
        // The name ends at its NUL, or at the payload's end when it has none.
        const auto* data = reinterpret_cast<const char*>(message.GetDataBuffer());
        const int length = int(message.GetLength());
        const int end = int(std::find(data, data + length, '\0') - data);
        emit sourceNameFromNWInternalSignal(method - kNameMethod, QString::fromUtf8(data, end));
    } else if (method >= kColourMethod && method < kOnFadeMethod) {
        if (Long(message, 1))
            emit sourceColourIndexFromNWInternalSignal(method - kColourMethod, message.GetDataBufferUBYTE(0));
    } else if (method == kOnFadeMethod) {
        if (Long(message, 2))
            emit onFadeTimeFromNWInternalSignal(message.GetDataBufferUWORD(0));
    } else if (method == kOffFadeMethod) {
        if (Long(message, 2))
            emit offFadeTimeFromNWInternalSignal(message.GetDataBufferUWORD(0));
    } else if (method == kCurrentSourceMethod) {
        if (Long(message, 1))
            emit currentSourceFromNWInternalSignal(message.GetDataBufferUBYTE(0));
    } else {
        cNetObject::EntrypointMessage(message);
    }
}

void cSourceSelectorBackend::sourcesFromNWInternalSignalSlot(QList<int> Sources)
{
    // Existing items are kept and only the difference in number is removed or created. With 3
    // items and a table of 5 sources, slots 3 and 4 get new items; with a table of 2, the last
    // item goes.
    const int count = Sources.size() / 2;
    QList<cSourceSelectorSourceBackend*> items = mSources->toList();
    // Deletion is deferred because the model still holds these items until it is refilled below.
    while (items.size() > count)
        items.takeLast()->deleteLater();
    while (items.size() < count)
        items.append(new cSourceSelectorSourceBackend(*this, items.size()));
    for (int k = 0; k < count; ++k) {
        // New items were built from the arrays before this table was stored, so their type and
        // channel can be the slot's former ones. setChannel corrects them here, together with
        // those of the kept items.
        mTypes[size_t(k)] = Sources[2 * k];
        mChannels[size_t(k)] = Sources[2 * k + 1];
        cSourceSelectorSourceBackend* item = items[k];
        item->SetSlot(k);
        item->setNameFromNW(mNames[size_t(k)]);
        item->setColourIndexFromNW(mColours[size_t(k)]);
        item->SetOnLevelFromNW(mOnLevels[size_t(k)]);
        item->setChannel(mTypes[size_t(k)], mChannels[size_t(k)]);
    }
    // A table with an unchanged number of sources leaves the model as it is; the items have
    // already signalled their new values. Only a longer or shorter list is refilled.
    if (items != mSources->toList()) {
        mSources->clear();
        mSources->append(items);
    }
    emit fullSourcesNamesChanged();
}

void cSourceSelectorBackend::sourceNameFromNWInternalSignalSlot(int Which, QString Name)
{
    // Stored even when the slot has no item. A name that arrives before the table is then picked
    // up when the table creates the item; colours and on levels work the same way.
    mNames[size_t(Which)] = Name;
    if (cSourceSelectorSourceBackend* item = Source(Which))
        item->setNameFromNW(Name);
    emit fullSourcesNamesChanged();
}

void cSourceSelectorBackend::sourceColourIndexFromNWInternalSignalSlot(int Which, int Colour)
{
    mColours[size_t(Which)] = Colour;
    if (cSourceSelectorSourceBackend* item = Source(Which))
        item->setColourIndexFromNW(Colour);
}

void cSourceSelectorBackend::sourceOnLevelFromNWInternalSignalSlot(int Which, int Level)
{
    mOnLevels[size_t(Which)] = Level;
    if (cSourceSelectorSourceBackend* item = Source(Which))
        item->SetOnLevelFromNW(Level);
}

void cSourceSelectorBackend::onFadeTimeFromNWInternalSignalSlot(int Time)
{
    mOnFadeTime = Time;
    emit onFadeTimeChanged();
}

void cSourceSelectorBackend::offFadeTimeFromNWInternalSignalSlot(int Time)
{
    mOffFadeTime = Time;
    emit offFadeTimeChanged();
}

void cSourceSelectorBackend::currentSourceFromNWInternalSignalSlot(int Which)
{
    mCurrentSource = Which;
    emit currentSourceChanged();
}

// ---------------------------------------------------------------------------------------------
// To the unit

void cSourceSelectorBackend::Inform(UWORD method, const QByteArray& payload)
{
    // The one message object is reused for each parameter and the payload is appended, so the
    // previous content must be cleared first. Callers hold the poll lock: Send takes it for a
    // single parameter, UpdateAllToNW once for its whole batch.
    mOutgoing.SetLength(0);
    mOutgoing.SetConnectionId(cVNNetMessage::kNoConnection);
    mOutgoing.SetDestination(cVNNetMessage::kNoHandle);
    mOutgoing.SetSource(GetHandle());
    mOutgoing.SetMethod(method);
    mOutgoing.AppendDataBufferUBYTES(reinterpret_cast<const UBYTE*>(payload.constData()), UWORD(payload.size()));
    InformOtherObjects(mOutgoing);
}

void cSourceSelectorBackend::Send(UWORD method, const QByteArray& payload)
{
    cPollLockGuard lock;
    Inform(method, payload);
}

namespace {

QByteArray WordBytes(int value)
{
    // High byte first, whatever the machine's byte order: 500 is 0x01F4 and is sent as 01 F4.
    QByteArray bytes(2, '\0');
    bytes[0] = char(UWORD(value) >> 8);
    bytes[1] = char(UWORD(value) & 0xFF);
    return bytes;
}

} // namespace

QByteArray cSourceSelectorBackend::TablePayload() const
{
    // Four bytes a slot: in use, type, and the channel with its high byte first. All slots are
    // written, and the model's length alone decides which are in use. With two sources the first
    // two flags are 1 and the rest 0, although later entries may still carry old types and
    // channels.
    QByteArray table(4 * kMaxSources, '\0');
    for (int k = 0; k < kMaxSources; ++k) {
        table[4 * k] = char(k < mSources->count() ? 1 : 0);
        table[4 * k + 1] = char(mTypes[size_t(k)]);
        table[4 * k + 2] = char(UWORD(mChannels[size_t(k)]) >> 8);
        table[4 * k + 3] = char(UWORD(mChannels[size_t(k)]) & 0xFF);
    }
    return table;
}

void cSourceSelectorBackend::SendTable()
{
    Send(kTableMethod, TablePayload());
}

void cSourceSelectorBackend::UpdateAllToNW()
{
    // Used after edits that move several slots at once. Fade times and the current source are not
    // included and have their own setters. The table takes its flags from the model, so an edit
    // that changes the number of sources must update the model before calling this.
    cPollLockGuard lock;
    Inform(kTableMethod, TablePayload());
    for (int k = 0; k < kMaxSources; ++k)
        Inform(UWORD(kNameMethod + k), NameBytes(mNames[size_t(k)]) + QByteArray(1, '\0'));
    for (int k = 0; k < kMaxSources; ++k)
        Inform(UWORD(kColourMethod + k), QByteArray(1, char(mColours[size_t(k)])));
    for (int k = 0; k < kMaxSources; ++k)
        Inform(UWORD(kOnLevelMethod + k), WordBytes(mOnLevels[size_t(k)]));
}

void cSourceSelectorBackend::setSourceName(int Which, QString Name)
{
    if (Which < 0 || Which >= kMaxSources || Name == mNames[size_t(Which)])
        return;
    // The item is not updated here, because its own setName has already stored the name. The
    // terminating zero sent with the bytes is what the receiving side searches for as the name's
    // end.
    mNames[size_t(Which)] = Name;
    Send(UWORD(kNameMethod + Which), NameBytes(Name) + QByteArray(1, '\0'));
    emit fullSourcesNamesChanged();
}

void cSourceSelectorBackend::setSourceColourIndex(int Which, int Colour)
{
    if (Which < 0 || Which >= kMaxSources || Colour == mColours[size_t(Which)])
        return;
    mColours[size_t(Which)] = Colour;
    Send(UWORD(kColourMethod + Which), QByteArray(1, char(Colour)));
}

void cSourceSelectorBackend::setSourceOnLevel(int Which, int Gain)
{
    if (Which < 0 || Which >= kMaxSources || Gain == mOnLevels[size_t(Which)])
        return;
    // A call from the item finds it already at this level. For any other caller the item is
    // brought up to date through SetOnLevelFromNW, which does not call back here.
    if (cSourceSelectorSourceBackend* item = Source(Which))
        if (item->onLevel() != Gain)
            item->SetOnLevelFromNW(Gain);
    mOnLevels[size_t(Which)] = Gain;
    Send(UWORD(kOnLevelMethod + Which), WordBytes(Gain));
}

void cSourceSelectorBackend::setSourceChannel(int Which, int ChannelType, int Channel)
{
    if (Which < 0 || Which >= kMaxSources)
        return;
    if (ChannelType == mTypes[size_t(Which)] && Channel == mChannels[size_t(Which)])
        return;
    // The item's setChannel does not call back, so there is no loop. Type and channel have no
    // parameters of their own, so changing one slot sends the complete table.
    if (cSourceSelectorSourceBackend* item = Source(Which))
        item->setChannel(ChannelType, Channel);
    mTypes[size_t(Which)] = ChannelType;
    mChannels[size_t(Which)] = Channel;
    SendTable();
}

// There is no test for an unchanged value, so resetAll and SetFromOther send the time even when it
// is already the same.
void cSourceSelectorBackend::setOnFadeTime(int Time)
{
    mOnFadeTime = Time;
    emit onFadeTimeChanged();
    Send(kOnFadeMethod, WordBytes(Time));
}

void cSourceSelectorBackend::setOffFadeTime(int Time)
{
    mOffFadeTime = Time;
    emit offFadeTimeChanged();
    Send(kOffFadeMethod, WordBytes(Time));
}

void cSourceSelectorBackend::setCurrentSource(int Which)
{
    // Only a slot that has an item can be selected; anything else is dropped without a signal or a
    // message.
    if (Which < 0 || Which >= mSources->count())
        return;
    mCurrentSource = Which;
    emit currentSourceChanged();
    Send(kCurrentSourceMethod, QByteArray(1, char(Which)));
}

// ---------------------------------------------------------------------------------------------
// Editing the list

void cSourceSelectorBackend::addSource(int type, UWORD number, const QString& name, UBYTE colour)
{
    const int count = mSources->count();
    if (count >= kMaxSources)
        return;
    // The slot's entries are written first because the item's constructor reads them, and the item
    // is appended before UpdateAllToNW because the table counts the model. When the list is full
    // the source is dropped silently, which gridItemsChosen relies on for a selection that is too
    // large.
    mNames[size_t(count)] = name.left(kNameBytes);
    mColours[size_t(count)] = colour;
    mOnLevels[size_t(count)] = kZeroDB;
    mTypes[size_t(count)] = type;
    mChannels[size_t(count)] = number;
    mSources->append(new cSourceSelectorSourceBackend(*this, count));
    UpdateAllToNW();
    emit fullSourcesNamesChanged();
}

void cSourceSelectorBackend::removeSource(int Which)
{
    const int count = mSources->count();
    if (Which < 0 || Which >= count)
        return;
    // Every later slot moves down by one: removing slot 1 of 4 puts slot 2 into 1 and slot 3 into
    // 2. The shift runs over the whole storage, not just the slots in use. The last slot keeps its
    // values, but the shortened model marks it as not in use.
    for (int k = Which; k + 1 < kMaxSources; ++k) {
        mOnLevels[size_t(k)] = mOnLevels[size_t(k + 1)];
        mNames[size_t(k)] = mNames[size_t(k + 1)];
        mColours[size_t(k)] = mColours[size_t(k + 1)];
        mTypes[size_t(k)] = mTypes[size_t(k + 1)];
        mChannels[size_t(k)] = mChannels[size_t(k + 1)];
    }
    QList<cSourceSelectorSourceBackend*> items = mSources->toList();
    items.takeAt(Which)->deleteLater();
    mSources->clear();
    mSources->append(items);
    // The remaining items keep their objects but not their positions. Without new slot numbers
    // their setters would write to the neighbouring source's entries.
    UpdateSourceIndexes();
    UpdateAllToNW();
    emit fullSourcesNamesChanged();
}

void cSourceSelectorBackend::moveSourceUp(int Which)
{
    if (Which < 1 || Which >= mSources->count())
        return;
    // Moving slot 3 up is the same exchange as moving slot 2 down.
    moveSourceDown(Which - 1);
}

void cSourceSelectorBackend::moveSourceDown(int Which)
{
    if (Which < 0 || Which + 1 >= mSources->count())
        return;
    const size_t a = size_t(Which);
    const size_t b = size_t(Which + 1);
    std::swap(mOnLevels[a], mOnLevels[b]);
    std::swap(mNames[a], mNames[b]);
    std::swap(mColours[a], mColours[b]);
    std::swap(mTypes[a], mTypes[b]);
    std::swap(mChannels[a], mChannels[b]);
    // Can be sent before the model is refilled, because an exchange does not change the number of
    // sources and the values come from the arrays.
    UpdateAllToNW();
    QList<cSourceSelectorSourceBackend*> items = mSources->toList();
    items.swapItemsAt(Which, Which + 1);
    mSources->clear();
    mSources->append(items);
    UpdateSourceIndexes();
    emit fullSourcesNamesChanged();
}

void cSourceSelectorBackend::resetAll()
{
    setOnFadeTime(0);
    setOffFadeTime(0);
    for (cSourceSelectorSourceBackend* item : mSources->toList())
        item->deleteLater();
    mSources->clear();
    // The model is already empty, so this creates no items. The arrays keep their old values; the
    // table sent next marks all slots as not in use, and addSource overwrites a slot completely
    // when it is taken again.
    ResetSourceBackends();
    UpdateAllToNW();
    emit fullSourcesNamesChanged();
}

void cSourceSelectorBackend::ResetSourceBackends()
{
    // The count has to be read before the model is cleared, since it decides how many items are
    // rebuilt from the arrays.
    const int count = mSources->count();
    for (cSourceSelectorSourceBackend* item : mSources->toList())
        item->deleteLater();
    mSources->clear();
    QList<cSourceSelectorSourceBackend*> items;
    for (int k = 0; k < count; ++k)
        items.append(new cSourceSelectorSourceBackend(*this, k));
    mSources->append(items);
    emit fullSourcesNamesChanged();
}

void cSourceSelectorBackend::UpdateSourceIndexes()
{
    const QList<cSourceSelectorSourceBackend*> items = mSources->toList();
    for (int k = 0; k < items.size(); ++k)
        items[k]->SetSlot(k);
}

bool cSourceSelectorBackend::InputPresentInSources(int input) const
{
    // Stops at the model's length, because slots beyond it can hold the type and channel of a
    // source that was removed.
    for (int k = 0; k < mSources->count(); ++k)
        if (mTypes[size_t(k)] == eSourceSelectorInput && mChannels[size_t(k)] == input)
            return true;
    return false;
}

bool cSourceSelectorBackend::GroupPresentInSources(int group) const
{
    for (int k = 0; k < mSources->count(); ++k)
        if (mTypes[size_t(k)] == eSourceSelectorGroup && mChannels[size_t(k)] == group)
            return true;
    return false;
}

QString cSourceSelectorBackend::fadeTimeText(int time) const
{
    // 50 steps a second.
    return QStringLiteral("%1 s").arg(double(time) / 50.0, 0, 'f', 2);
}

// Always kMaxSources entries, so an entry's position is its slot. Slots past the list read
// "<invalid source>", and so do all of them when the zone number is not below the unit's number of
// zones.
QStringList cSourceSelectorBackend::fullSourcesNames() const
{
    QStringList names;
    const bool zoneInUse = mZone < mUnit.numberOfZones();
    for (int k = 0; k < kMaxSources; ++k)
        names.append(k < mSources->count() && zoneInUse
                         ? QStringLiteral("%1: %2").arg(k + 1).arg(mSources->at(k)->name())
                         : QStringLiteral("%1: <invalid source>").arg(k + 1));
    return names;
}

// ---------------------------------------------------------------------------------------------
// Popups

cGridSelectionBackend* cSourceSelectorBackend::InputsGrid(QObject* parent, bool inputFirst, int highlighted) const
{
    nChannelGridPage::sOptions options;
    options.mTitle = QStringLiteral("Inputs");
    return nChannelGridPage::Build(parent, mUnit, nChannelGridPage::kInputs, options,
                                   [&](cGridSelectionBackend* grid, const QString& text, int input, bool placeholder) {
                                       if (placeholder)
                                           return new cGridSelectionBackendItem(grid, QString(), -1, -1);
                                       // The popup for one source needs the input number in
                                       // param1, where gridItemChosen reads it. The popup for
                                       // adding sources needs (type, number), the pairs
                                       // gridItemsChosen walks through.
                                       auto* item =
                                           inputFirst
                                               ? new cGridSelectionBackendItem(grid, text, input, 0)
                                               : new cGridSelectionBackendItem(grid, text, eSourceSelectorInput, input);
                                       // An input can be in the list only once. In the popup of an
                                       // existing source its own input is therefore highlighted
                                       // but cannot be chosen again.
                                       item->SetSelectable(!InputPresentInSources(input));
                                       item->SetHighlighted(input == highlighted);
                                       return item;
                                   });
}

cGridSelectionBackend* cSourceSelectorBackend::GroupsGrid(QObject* parent, bool labelled, bool inputFirst,
                                                          int highlighted) const
{
    auto* grid = new cGridSelectionBackend(parent, QStringLiteral("Control Groups"), kGridColumns,
                                           labelled ? kGridItemWidth : kGroupItemWidth,
                                           labelled ? kGridItemHeight : kGroupItemHeight, QString(), true);
    QList<cGridSelectionBackendItem*> items;
    for (int group = 0; group < kControlGroups; ++group) {
        const QString text = labelled ? QStringLiteral("%1: ").arg(group + 1) : QString::number(group + 1);
        auto* item = inputFirst ? new cGridSelectionBackendItem(grid, text, group, 0)
                                : new cGridSelectionBackendItem(grid, text, eSourceSelectorGroup, group);
        // The control groups have no backends yet, and a group source needs one (its name,
        // colour and channel name): none is offered until they come.
        item->SetSelectable(false);
        item->SetHighlighted(group == highlighted);
        item->SetMinimumPixelSize(kGridMinimumPixelSize);
        items.append(item);
    }
    grid->SetItems(items);
    return grid;
}

cGridSelectionTabsBackend* cSourceSelectorBackend::createAddSourcesGridSelection()
{
    auto* tabs = new cGridSelectionTabsBackend(
        nullptr, 0, nGridSelectionMode::eMultipleSelection,
        QStringLiteral("Select Inputs/Control Groups to add as sources (copies current names/colours)"), this, 0,
        QStringLiteral("All off"), false, kNoChannel, 0, kGridMinimumWidth, kGridMinimumHeight);
    tabs->SetMayNeedConfirm(false);
    tabs->SetGrids({InputsGrid(tabs, false, -1), GroupsGrid(tabs, true, false, -1)});
    return tabs;
}

void cSourceSelectorBackend::SetFromOther(const cSourceSelectorBackend* other)
{
    // Copying from itself has to be refused: the list is emptied below before the other's
    // SourceCount is read, so it would lose its sources.
    if (!other || other == this)
        return;
    setOnFadeTime(other->mOnFadeTime);
    setOffFadeTime(other->mOffFadeTime);
    // The arrays are copied before the items are built from them, and the model is filled before
    // UpdateAllToNW sends the table. The fade times have already gone out through their setters;
    // the current source is not copied.
    mTypes = other->mTypes;
    mChannels = other->mChannels;
    mNames = other->mNames;
    mColours = other->mColours;
    mOnLevels = other->mOnLevels;
    // The items follow the other's count.
    for (cSourceSelectorSourceBackend* item : mSources->toList())
        item->deleteLater();
    mSources->clear();
    QList<cSourceSelectorSourceBackend*> items;
    for (int k = 0; k < other->SourceCount(); ++k)
        items.append(new cSourceSelectorSourceBackend(*this, k));
    mSources->append(items);
    emit fullSourcesNamesChanged();
    UpdateAllToNW();
}

cGridSelectionTabsBackend* cSourceSelectorBackend::createAddPresetsGridSelection()
{
    // Grid type 1 makes shouldConfirmGridItemsChosen and gridItemsChosen read the selection as
    // plain scene numbers instead of pairs.
    cGridSelectionTabsBackend* tabs =
        mUnit.createSceneGridSelection(QStringLiteral("Select Presets"), this, 1, -1, false, false, true, true);
    if (tabs)
        tabs->SetMayNeedConfirm(true);
    return tabs;
}

QString cSourceSelectorBackend::shouldConfirmGridItemsChosen(int gridType, QList<int> items) const
{
    // Inputs and groups come as two numbers each, presets as one. With 3 slots free, a list of 8
    // numbers from grid type 0 is 4 sources and asks, while 6 numbers are 3 sources and return an
    // empty text, which means no question.
    const int chosen = gridType != 0 ? items.size() : items.size() / 2;
    const int count = mSources->count();
    if (chosen + count <= kMaxSources)
        return QString();
    return QStringLiteral("\nUnable to add all selected %1, some %1 will not be added\n\n(Available source slots: "
                          "%2)\n\nAdd anyway?")
        .arg(gridType != 0 ? QStringLiteral("presets") : QStringLiteral("sources"))
        .arg(kMaxSources - count);
}

void cSourceSelectorBackend::gridItemsChosen(int gridType, QList<int> items)
{
    if (gridType != 0) {
        for (int scene : items)
            addSource(eSourceSelectorPreset, UWORD(scene), mUnit.SceneName(scene), 0);
        return;
    }
    // Pairs of (kind, number); an odd list's last half pair is dropped.
    for (int k = 0; k + 1 < items.size(); k += 2) {
        const int kind = items[k];
        const int number = items[k + 1];
        if (kind == eSourceSelectorInput) {
            const auto* input = number >= 0 && number < mUnit.unitNumberOfInputs()
                                    ? qobject_cast<const cInputChannelBackend*>(mUnit.inputChannelBackend(number))
                                    : nullptr;
            if (!input) {
                DEBUG_ERR_TRACE("Source Input Channel invalid (%d)", number);
                continue;
            }
            // Name and colour are copied from the input at this moment and stored as the source's
            // own, so the source can be renamed without touching the input.
            addSource(eSourceSelectorInput, UWORD(number), input->name(), UBYTE(input->colourIndex()));
        } else if (kind == eSourceSelectorGroup) {
            // No control group has a backend yet.
            DEBUG_ERR_TRACE("Source Control Group Channel invalid (%d)", number);
        } else {
            // Any other kind adds an input source without a channel, named "Off" and marked by
            // kNoChannel as its number.
            addSource(eSourceSelectorInput, UWORD(kNoChannel), QStringLiteral("Off"), 0);
        }
    }
}
