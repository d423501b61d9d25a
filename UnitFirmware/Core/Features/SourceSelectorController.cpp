/*
 * Holds one zone's selectable sources in cells of the storage manager and switches between them,
 * by fading mixer gains or by sending a scene number. Messages, MIDI calls and recalled scenes
 * change the cells; SetSource gives the slots their target gains and ActionTick steps them there,
 * sending each step through the level parameters. CreateAssignments links those parameters to the
 * mixer according to the cells, so a change of sources or stereo pairs removes the links first and
 * makes them again afterwards. The number of sources is derived from the present flags, and
 * UpdateNumberOfSources must renew it before new links are made.
 */
#include "UnitFirmware/Core/Features/SourceSelectorController.h"

#include "AES-Standards/Convert.h"
#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/Features/MIDI/UnitMIDIManager.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr SWORD kOff = sGainXFade::kGainOff;

// The cells hold words in the host's order, as every other stored object does.
UWORD LoadWord(const UBYTE* cell)
{
    // Copied bytewise because a cell need not be aligned: in the fallback block each cell starts
    // right after the one before it.
    UWORD value;
    std::memcpy(&value, cell, sizeof value);
    return value;
}

void StoreWord(UBYTE* cell, UWORD value)
{
    std::memcpy(cell, &value, sizeof value);
}

} // namespace

// The order of the steps matters: stereo pairs are copied, cells found or filled with defaults,
// sources counted and gains set, and only then are links made, since CreateAssignments reads the
// pairs, the cells and the count.
cSourceSelectorController::cSourceSelectorController(const char* name, cNonVolatileStorageManager& storage, UBYTE zone,
                                                     const cMixerConfigurationBase& configuration)
    : cNetObject(name, kNumberOfParameters, true, false)
    , mZone(zone)
{
    // Ticks only while a fade runs.
    SetTicksOnRequest();
    CopyConfiguration(configuration);
    // The order and sizes of the cells are the stored format.
    const int sizes[] = {2, kSlots, 4 * kSlots, 2 * kSlots, 2 * kSlots, 2, 2, 1};
    UBYTE* cells[8] = {};
    // A failed allocation is only remembered here. One missing cell moves the whole set to the
    // fallback block, so the settings are either all stored or all temporary.
    bool missing = false;
    for (int i = 0; i < 8; ++i) {
        cells[i] = static_cast<UBYTE*>(storage.AllocateBBSRAM(sizes[i]));
        missing = missing || !cells[i];
    }
    for (int slot = 0; slot < kSlots; ++slot) {
        mNames[slot] = static_cast<UBYTE*>(storage.AllocateBBSRAM(kNameSize));
        mColours[slot] = static_cast<UBYTE*>(storage.AllocateBBSRAM(1));
        missing = missing || !mNames[slot] || !mColours[slot];
    }
    mEndSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mStartSentinel = reinterpret_cast<UWORD*>(cells[0]);
    if (missing || !mEndSentinel) {
        // Not kept across restarts, but never a null cell.
        mFallbackCells.assign(2 + kSlots * (1 + 4 + 2 + 2) + 5 + kSlots * (kNameSize + 1) + 2, 0);
        // Hands out the block in the order of sizes, then a name and a colour for each slot. The
        // length above is the sum of these plus 2 for the end sentinel, so a new cell needs its
        // bytes added there too, or next runs past the block.
        UBYTE* next = mFallbackCells.data();
        for (int i = 0; i < 8; ++i) {
            cells[i] = next;
            next += sizes[i];
        }
        for (int slot = 0; slot < kSlots; ++slot) {
            mNames[slot] = next;
            next += kNameSize;
            mColours[slot] = next++;
        }
        mStartSentinel = nullptr;
        mEndSentinel = nullptr;
    }
    mPresent = cells[1];
    mTypes = cells[2];
    mChannels = cells[3];
    mOnLevels = cells[4];
    mOnFade = cells[5];
    mOffFade = cells[6];
    mCurrent = cells[7];
    // The sentinels are the first and last cells allocated, so they enclose the settings. They are
    // written after LoadDefaults has filled the cells; a first start cut short before that point
    // loads the defaults again next time. The fallback block has no sentinels and takes the
    // defaults on each start.
    if (!mStartSentinel ||
        !storage.AreSentinelsCorrect(mStartSentinel, kStartSentinel, mEndSentinel, kEndSentinel, name)) {
        LoadDefaults();
        if (mStartSentinel) {
            StoreWord(reinterpret_cast<UBYTE*>(mStartSentinel), kStartSentinel);
            StoreWord(reinterpret_cast<UBYTE*>(mEndSentinel), kEndSentinel);
        }
    }
    UpdateNumberOfSources();
    // The gains start where a finished fade would have left them: the current source at its on
    // level, other slots off, target equal to current. It is read after UpdateNumberOfSources,
    // which may have moved the selection to slot 0.
    const UBYTE current = GetCurrentSource();
    for (int slot = 0; slot < kSlots; ++slot) {
        mFades[slot].mCurrentGain = slot == current ? GetOnLevel(slot) : kOff;
        mFades[slot].mTargetGain = mFades[slot].mCurrentGain;
    }
    CreateAssignments(false);
    CreateAssignmentToSceneManager();
}

cSourceSelectorController::~cSourceSelectorController()
{
    Unregister();
}

// ---- The cells ----

UBYTE cSourceSelectorController::GetCurrentSource() const
{
    return *mCurrent;
}

bool cSourceSelectorController::IsPresent(int slot) const
{
    return slot >= 0 && slot < kSlots && mPresent[slot] != 0;
}

UBYTE cSourceSelectorController::GetType(int slot) const
{
    // Stored as 32 bits; every meaning fits the low byte, which is what goes out.
    ULONG type;
    std::memcpy(&type, mTypes + 4 * (slot % kSlots), sizeof type);
    return UBYTE(type);
}

UWORD cSourceSelectorController::GetChannel(int slot) const
{
    return LoadWord(mChannels + 2 * (slot % kSlots));
}

SWORD cSourceSelectorController::GetOnLevel(int slot) const
{
    return SWORD(LoadWord(mOnLevels + 2 * (slot % kSlots)));
}

const char* cSourceSelectorController::GetName(int slot) const
{
    return reinterpret_cast<const char*>(mNames[slot % kSlots]);
}

UBYTE cSourceSelectorController::GetColour(int slot) const
{
    return *mColours[slot % kSlots];
}

UWORD cSourceSelectorController::GetOnFadeTime() const
{
    return LoadWord(mOnFade);
}

UWORD cSourceSelectorController::GetOffFadeTime() const
{
    return LoadWord(mOffFade);
}

void cSourceSelectorController::SetCurrentSource(UBYTE source)
{
    *mCurrent = source;
}

// The setters use the slot as given, without the wrap by kSlots that the getters apply, so the
// caller has to keep it within 0 to kSlots - 1.
void cSourceSelectorController::SetPresent(int slot, bool present)
{
    mPresent[slot] = present ? 1 : 0;
}

void cSourceSelectorController::SetType(int slot, UBYTE type)
{
    const ULONG wide = type;
    std::memcpy(mTypes + 4 * slot, &wide, sizeof wide);
}

void cSourceSelectorController::SetChannel(int slot, UWORD channel)
{
    StoreWord(mChannels + 2 * slot, channel);
}

void cSourceSelectorController::SetOnLevel(int slot, SWORD level)
{
    StoreWord(mOnLevels + 2 * slot, UWORD(level));
}

// The whole cell is rewritten through a padded copy, so no letters of a longer old name remain
// behind the new one. SetStatus relies on that padding when it compares full names with memcmp.
void cSourceSelectorController::SetName(int slot, const char* text, int length)
{
    char name[kNameSize];
    ReadName(reinterpret_cast<const UBYTE*>(text), length, name);
    std::memcpy(mNames[slot], name, kNameSize);
}

void cSourceSelectorController::SetFadeTime(bool on, UWORD frames)
{
    StoreWord(on ? mOnFade : mOffFade, frames);
}

// Stops at kNameLength, at length or at a zero byte, whichever comes first, and fills the rest
// with zeros. Four letters and a zero in a five-byte message give the four letters followed by
// zeros.
void cSourceSelectorController::ReadName(const UBYTE* bytes, int length, char (&out)[kNameSize])
{
    int n = 0;
    for (; n < kNameLength && n < length && bytes[n] != 0; ++n)
        out[n] = char(bytes[n]);
    std::fill(out + n, out + kNameSize, '\0');
}

void cSourceSelectorController::StoreChannelName(UBYTE slot, const char* text)
{
    if (slot < kSlots && text)
        SetName(slot, text, int(std::strlen(text)));
}

void cSourceSelectorController::StoreChannelColour(UBYTE slot, UBYTE colour)
{
    if (slot < kSlots)
        *mColours[slot] = colour;
}

void cSourceSelectorController::CopyConfiguration(const cMixerConfigurationBase& configuration)
{
    mNumberOfInputs = configuration.GetNumberOfInputs();
    for (int pair = 0; pair < 32; ++pair) {
        mInputPairStereo[pair] = configuration.IsInputStereoPair(pair);
        mZonePairStereo[pair] = configuration.IsZoneStereoPair(pair);
    }
}

// Input 5 is odd and lies in pair 2, so it is a right half when that pair is stereo; input 4 is
// even and never one. The bound of 32 guards the array: channels from 64 up answer false, and
// callers compare them with mNumberOfInputs as well.
bool cSourceSelectorController::IsInputStereoRight(int input) const
{
    return input % 2 == 1 && input / 2 < 32 && mInputPairStereo[input / 2];
}

// Leaves each slot absent, as an input source at level 0 named Source0, Source1 and so on.
// mNumberOfSources is not renewed here, so both callers follow with UpdateNumberOfSources.
void cSourceSelectorController::LoadDefaults()
{
    for (int slot = 0; slot < kSlots; ++slot) {
        SetPresent(slot, false);
        SetType(slot, kInput);
        SetChannel(slot, 0);
        SetOnLevel(slot, 0);
        const std::string name = "Source" + std::to_string(slot);
        SetName(slot, name.c_str(), int(name.size()));
        *mColours[slot] = 0;
    }
    SetCurrentSource(0);
    SetFadeTime(true, 0);
    SetFadeTime(false, 0);
    InformObjectsOfNewSettings(true, true, true);
}

// ---- Links ----

void cSourceSelectorController::CreateAssignments(bool remove)
{
    // The first zone of a stereo pair serves both.
    if (mZone % 2 == 1 && mZonePairStereo[mZone / 2])
        return;
    // Making and removing both work from the current cells, so a removal finds the right
    // parameters only while cells, count and stereo pairs are still those the links were made
    // with. The loop ends at mNumberOfSources, so sources are expected to fill the slots from 0
    // without gaps.
    for (int slot = 0; slot < mNumberOfSources; ++slot) {
        const UWORD channel = GetChannel(slot);
        if (!IsPresent(slot) || channel == kOffChannel)
            continue;
        UWORD parameter = 0;
        if (GetType(slot) == kInput) {
            // An input the unit does not have would name another crosspoint's parameter.
            if (IsInputStereoRight(channel) || channel >= mNumberOfInputs)
                continue;
            // Each input has 64 parameters, one for each zone: input 3 into zone 2 is 64 * 3 + 2 =
            // 194 past kMixerSendGain.
            parameter = UWORD(kMixerSendGain + 64 * channel + mZone);
        } else if (GetType(slot) == kGroup) {
            if (channel >= kGroups)
                continue;
            parameter = UWORD(kMixerGroupGain + channel);
        } else {
            continue;
        }
        QueueParameterLink(kMixerName, parameter, NameText(), UWORD(kLevel + slot), true, true, remove);
    }
}

// kScene serves both directions: SetSource sends the scene of a preset source through it, and a
// scene number arriving on it goes to SceneRecalled.
void cSourceSelectorController::CreateAssignmentToSceneManager()
{
    QueueParameterLink(kSceneManagerName, 4096, NameText(), kScene, true, true);
}

// ---- Messages ----

bool cSourceSelectorController::HasLength(const cVNNetMessage& message, int length) const
{
    if (message.GetLength() >= length)
        return true;
    DEBUG_ERR_TRACE("Source selector \"%s\" parameter %d: %d bytes, %d expected", NameText(), message.GetMethod(),
                    message.GetLength(), length);
    return false;
}

void cSourceSelectorController::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    switch (method) {
    case M_ALL_SET_CURRENT_STORE: SetStatus(message); return;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        if (!mSafe)
            SetStatus(message);
        return;
    case M_ALL_GET_CURRENT_STORE:
        WriteStatus(mReplyMessage);
        AddressReplyTo(message, M_REPLY_OK);
        SyscallSendMessage(mReplyMessage);
        return;
    // The links go first, while the old cells still tell which ones exist. After LoadDefaults no
    // source is present, so the last call makes no source links.
    case M_ALL_COPY_DEFAULT_TO_CURRENT_STORE:
        CreateAssignments(true);
        LoadDefaults();
        UpdateNumberOfSources();
        CreateAssignments(false);
        return;
    default: break;
    }
    if (method == kSources) {
        if (!HasLength(message, kSourcesLength))
            return;
        SetSourceSelectSources(message);
        InformOtherObjects(message);
    } else if (method >= kOnLevel && method < kOnLevel + kSlots) {
        if (!HasLength(message, 2))
            return;
        const int slot = method - kOnLevel;
        const SWORD level = UWORDToGain(message.GetDataBufferUWORD(0));
        SetOnLevel(slot, level);
        // A new on level for the source in use applies at once, without a fade, because current
        // and target move together. For other slots it is only stored, and used when that source
        // is next selected.
        if (slot == GetCurrentSource()) {
            mFades[slot].mCurrentGain = mFades[slot].mTargetGain = level;
            SendLevel(UBYTE(slot));
        }
        InformOtherObjects(message);
    } else if (method >= kName && method < kName + kSlots) {
        SetName(method - kName, reinterpret_cast<const char*>(message.GetDataBuffer()), message.GetLength());
        InformOtherObjects(message);
    } else if (method >= kColour && method < kColour + kSlots) {
        if (!HasLength(message, 1))
            return;
        *mColours[method - kColour] = message.GetDataBufferUBYTE(0);
        InformOtherObjects(message);
    } else if (method == kOnFadeTime || method == kOffFadeTime) {
        if (!HasLength(message, 2))
            return;
        SetFadeTime(method == kOnFadeTime, message.GetDataBufferUWORD(0));
        InformOtherObjects(message);
    } else if (method == kCurrentSource) {
        if (!HasLength(message, 1))
            return;
        const UBYTE source = message.GetDataBufferUBYTE(0);
        // While the selector has no sources this refuses any number. A refused number is not
        // passed on to the linked objects either.
        if (source >= mNumberOfSources)
            return;
        SetSource(source);
        InformOtherObjects(message);
    } else if (method == kScene) {
        if (HasLength(message, 2))
            SceneRecalled(message);
    } else if (method >= kLevel && method < kLevel + kSlots) {
        // The mixer's level changed elsewhere.
        if (HasLength(message, 2))
            mFades[method - kLevel].mCurrentGain = UWORDToGain(message.GetDataBufferUWORD(0));
    } else {
        cNetObject::EntrypointMessage(message);
    }
}

// Turns a parameter number into its value, for newly linked objects and for Inform alike. The
// message objects are reused, so the length is cleared first. False means there is no value for
// the method, and the message must not be sent.
bool cSourceSelectorController::WriteValue(cVNNetMessage& message, UWORD method) const
{
    message.SetLength(0);
    if (method == kSources) {
        for (int slot = 0; slot < kSlots; ++slot) {
            message.AppendDataBufferUBYTE(IsPresent(slot) ? 1 : 0);
            message.AppendDataBufferUBYTE(GetType(slot));
            message.AppendDataBufferUWORD(GetChannel(slot));
        }
    } else if (method >= kOnLevel && method < kOnLevel + kSlots) {
        message.AppendDataBufferUWORD(GainToUWORD(GetOnLevel(method - kOnLevel)));
    } else if (method >= kName && method < kName + kSlots) {
        message.AppendDataBufferUBYTES(mNames[method - kName], kNameSize);
        message.GetDataBuffer()[kNameSize - 1] = 0;
    } else if (method >= kColour && method < kColour + kSlots) {
        message.AppendDataBufferUBYTE(GetColour(method - kColour));
    } else if (method == kOnFadeTime || method == kOffFadeTime) {
        message.AppendDataBufferUWORD(method == kOnFadeTime ? GetOnFadeTime() : GetOffFadeTime());
    } else if (method == kNumberOfSources) {
        message.AppendDataBufferUBYTE(mNumberOfSources);
    } else if (method == kCurrentSource) {
        message.AppendDataBufferUBYTE(GetCurrentSource());
    } else if (method >= kLevel && method < kLevel + kSlots) {
        message.AppendDataBufferUWORD(GainToUWORD(mFades[method - kLevel].mCurrentGain));
    } else {
        return false;
    }
    return true;
}

void cSourceSelectorController::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                                UWORD sourceMethod)
{
    if (sourceMethod == kScene || !WriteValue(mReplyMessage, sourceMethod)) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    SyscallSendMessage(mReplyMessage);
}

void cSourceSelectorController::Inform(UWORD method)
{
    if (!WriteValue(mOutgoingMessage, method))
        return;
    mOutgoingMessage.SetConnectionId(0xFFFF);
    mOutgoingMessage.SetDestination(0xFFFF);
    mOutgoingMessage.SetSource(mHandle);
    mOutgoingMessage.SetMethod(method);
    InformOtherObjects(mOutgoingMessage);
}

void cSourceSelectorController::SendLevel(UBYTE slot)
{
    if (slot < kSlots)
        Inform(UWORD(kLevel + slot));
}

// On levels, fade times and the current source go out on each call; the flags hold back only the
// parts a caller knows to be unchanged.
void cSourceSelectorController::InformObjectsOfNewSettings(bool sources, bool names, bool colours)
{
    if (sources)
        Inform(kSources);
    for (int slot = 0; slot < kSlots; ++slot)
        Inform(UWORD(kOnLevel + slot));
    Inform(kOnFadeTime);
    Inform(kOffFadeTime);
    Inform(kCurrentSource);
    if (names)
        for (int slot = 0; slot < kSlots; ++slot)
            Inform(UWORD(kName + slot));
    if (colours)
        for (int slot = 0; slot < kSlots; ++slot)
            Inform(UWORD(kColour + slot));
}

// ---- Selecting ----

void cSourceSelectorController::UpdateNumberOfSources()
{
    // With slot 4 current and three sources left, 4 >= 3 moves the selection to slot 0. With no
    // sources left the old number is kept.
    int count = 0;
    for (int slot = 0; slot < kSlots; ++slot)
        count += IsPresent(slot) ? 1 : 0;
    mNumberOfSources = UBYTE(count);
    if (count > 0 && GetCurrentSource() >= count) {
        SetCurrentSource(0);
        Inform(kCurrentSource);
    }
    Inform(kNumberOfSources);
}

// Same rule as a kCurrentSource message, but with no incoming message to pass on, so the new value
// is announced with Inform.
void cSourceSelectorController::MIDISetSource(UBYTE source)
{
    if (source >= mNumberOfSources)
        return;
    SetSource(source);
    Inform(kCurrentSource);
}

void cSourceSelectorController::MIDIGetSourceSelectorSettings()
{
    if (!mMIDIManager)
        return;
    UBYTE colours[kSlots];
    const char* names[kSlots];
    for (int slot = 0; slot < mNumberOfSources; ++slot) {
        colours[slot] = GetColour(slot);
        names[slot] = GetName(slot);
    }
    mMIDIManager->SourceSelectorSettings(mZone, mNumberOfSources, GetCurrentSource(), colours, names);
}

// Expects a source below mNumberOfSources and leaves the announcing of kCurrentSource to the
// caller. The choice is stored and reported to MIDI before the type is looked at. A preset source
// then sends its scene number and returns without touching the gains; other types go on to the
// fades.
void cSourceSelectorController::SetSource(UBYTE source)
{
    SetCurrentSource(source);
    if (mMIDIManager)
        mMIDIManager->NewSource(mZone, source, GetColour(source), GetName(source));
    if (GetType(source) == kPreset) {
        mOutgoingMessage.SetLength(0);
        mOutgoingMessage.AppendDataBufferUWORD(GetChannel(source));
        mOutgoingMessage.SetConnectionId(0xFFFF);
        mOutgoingMessage.SetDestination(0xFFFF);
        mOutgoingMessage.SetSource(mHandle);
        mOutgoingMessage.SetMethod(kScene);
        InformOtherObjects(mOutgoingMessage);
        return;
    }
    for (int slot = 0; slot < mNumberOfSources; ++slot) {
        const bool selected = slot == source;
        sGainXFade& fade = mFades[slot];
        // The two times act separately: with an on time of 0 and an off time of 50, the new source
        // jumps to its level at once while the old one fades out.
        const UWORD time = selected ? GetOnFadeTime() : GetOffFadeTime();
        fade.mTargetGain = selected ? GetOnLevel(slot) : kOff;
        if (time != 0) {
            fade.mXFadeTime = time;
            fade.CalculateFrameDelta();
            // The countdown is set only when no fade is running, so a selection made during a fade
            // does not delay the next step.
            if (!fade.IsAtTarget() && !mFading) {
                mFading = true;
                mCountdown = kTicksPerStep;
            }
        } else {
            fade.mCurrentGain = fade.mTargetGain;
            SendLevel(UBYTE(slot));
        }
    }
    if (mFading)
        RequestOwnTick();
}

void cSourceSelectorController::ActionTick()
{
    if (!mFading)
        return;
    // Ticks come on request, so each one asks for the next. The one requested during the final
    // step finds mFading false and ends the chain.
    RequestOwnTick();
    if (--mCountdown > 0)
        return;
    mCountdown = kTicksPerStep;
    bool stepped = false;
    for (int slot = 0; slot < mNumberOfSources; ++slot) {
        sGainXFade& fade = mFades[slot];
        if (fade.IsAtTarget())
            continue;
        fade.RampGain();
        SendLevel(UBYTE(slot));
        stepped = true;
    }
    // A fade ends one step after the last gain arrives: that pass finds the slots at their
    // targets, ramps nothing and leaves stepped false.
    mFading = stepped;
}

// Records and announces the matching preset source without calling SetSource, which would send the
// scene number out again. If several sources name the scene, the last of them stays current.
void cSourceSelectorController::SceneRecalled(const cVNNetMessage& message)
{
    const UWORD scene = message.GetDataBufferUWORD(0);
    for (int slot = 0; slot < mNumberOfSources; ++slot)
        if (GetType(slot) == kPreset && GetChannel(slot) == scene) {
            SetCurrentSource(UBYTE(slot));
            Inform(kCurrentSource);
        }
}

// Each slot takes four bytes: present, type and a channel word, so slot 3 is read from bytes 12,
// 13 and 14. The caller has already checked the length. The old links are removed before the cells
// change.
void cSourceSelectorController::SetSourceSelectSources(const cVNNetMessage& message)
{
    CreateAssignments(true);
    for (int slot = 0; slot < kSlots; ++slot) {
        SetPresent(slot, message.GetDataBufferUBYTE(4 * slot) != 0);
        SetType(slot, message.GetDataBufferUBYTE(4 * slot + 1));
        SetChannel(slot, message.GetDataBufferUWORD(4 * slot + 2));
    }
    UpdateNumberOfSources();
    CreateAssignments(false);
}

// An absent slot or one set to kOffChannel is not invalid, since no link is made for it. A
// preset's channel is a scene number and is not judged here.
bool cSourceSelectorController::IsInvalidSource(int slot) const
{
    if (!IsPresent(slot) || GetChannel(slot) == kOffChannel)
        return false;
    const UWORD channel = GetChannel(slot);
    if (GetType(slot) == kInput)
        return IsInputStereoRight(channel) || channel >= mNumberOfInputs;
    // Beyond the 32 groups the link would name the groups' crossfade times.
    return GetType(slot) == kGroup && channel >= kGroups;
}

bool cSourceSelectorController::CheckForAndRemoveInvalidChannels()
{
    bool removed = false;
    // The index stays put after a removal because the next source has moved into this slot: with
    // good, bad, bad, good, slot 1 is tested three times before it is accepted. The loop ends
    // because each removal leaves an absent slot at the end, which is not invalid.
    for (int slot = 0; slot < kSlots;) {
        if (!IsInvalidSource(slot)) {
            ++slot;
            continue;
        }
        removed = true;
        for (int later = slot; later + 1 < kSlots; ++later) {
            SetPresent(later, IsPresent(later + 1));
            SetType(later, GetType(later + 1));
            SetChannel(later, GetChannel(later + 1));
            SetOnLevel(later, GetOnLevel(later + 1));
            std::memcpy(mNames[later], mNames[later + 1], kNameSize);
            *mColours[later] = *mColours[later + 1];
        }
        SetPresent(kSlots - 1, false);
        SetChannel(kSlots - 1, 0);
    }
    return removed;
}

// The old links are removed while the old stereo pairs and input count are still in place, since
// those decided which were made. The sources are then judged against the new configuration, and
// the remaining ones are linked again.
void cSourceSelectorController::NewMixerConfiguration(const cMixerConfigurationBase& configuration)
{
    CreateAssignments(true);
    CopyConfiguration(configuration);
    if (CheckForAndRemoveInvalidChannels()) {
        UpdateNumberOfSources();
        InformObjectsOfNewSettings(true, true, true);
    }
    CreateAssignments(false);
}

// ---- Status ----

void cSourceSelectorController::WriteStatus(cVNNetMessage& status) const
{
    // SetStatus reads the same offsets, so both must change together. For slot 2 the present flag
    // is at 9, the type at 10, the channel at 11 and the on level at 85. Only kNameLength bytes of
    // a name are copied; the zero behind them comes from the memset.
    status.SetLength(kStatusLength);
    UBYTE* out = status.GetDataBuffer();
    std::memset(out, 0, kStatusLength);
    out[0] = kStatusVersion;
    for (int slot = 0; slot < kSlots; ++slot) {
        out[1 + 4 * slot] = IsPresent(slot) ? 1 : 0;
        out[2 + 4 * slot] = GetType(slot);
        status.SetDataBufferUWORD(GetChannel(slot), 3 + 4 * slot);
        status.SetDataBufferSWORD(GetOnLevel(slot), 81 + 2 * slot);
        std::memcpy(out + 126 + kNameSize * slot, mNames[slot], kNameLength);
        out[466 + slot] = GetColour(slot);
    }
    status.SetDataBufferUWORD(GetOnFadeTime(), 121);
    status.SetDataBufferUWORD(GetOffFadeTime(), 123);
    out[125] = GetCurrentSource();
}

void cSourceSelectorController::SetStatus(const cVNNetMessage& message)
{
    if (!HasLength(message, 1))
        return;
    // The version is read before the full length is required, so a block of another version is
    // reported as a mismatch and not as too short.
    if (message.GetDataBufferUBYTE(0) != kStatusVersion) {
        DEBUG_ERR_TRACE("Mismatch version numbers");
        return;
    }
    // A short block is refused before anything changes.
    if (!HasLength(message, kStatusLength))
        return;
    CreateAssignments(true);
    const UBYTE* in = message.GetDataBuffer();
    // The flags are worked out before each cell is overwritten, while the old value can still be
    // compared. Levels, fade times and the current source need none, since
    // InformObjectsOfNewSettings sends them in any case.
    bool sourcesChanged = false;
    bool namesChanged = false;
    bool coloursChanged = false;
    for (int slot = 0; slot < kSlots; ++slot) {
        const bool present = in[1 + 4 * slot] != 0;
        const UBYTE type = in[2 + 4 * slot];
        const UWORD channel = message.GetDataBufferUWORD(3 + 4 * slot);
        sourcesChanged =
            sourcesChanged || present != IsPresent(slot) || type != GetType(slot) || channel != GetChannel(slot);
        SetPresent(slot, present);
        SetType(slot, type);
        SetChannel(slot, channel);
        SetOnLevel(slot, message.GetDataBufferSWORD(81 + 2 * slot));
    }
    SetFadeTime(true, message.GetDataBufferUWORD(121));
    SetFadeTime(false, message.GetDataBufferUWORD(123));
    SetCurrentSource(in[125]);
    for (int slot = 0; slot < kSlots; ++slot) {
        char name[kNameSize];
        ReadName(in + 126 + kNameSize * slot, kNameSize, name);
        namesChanged = namesChanged || std::memcmp(name, mNames[slot], kNameSize) != 0;
        std::memcpy(mNames[slot], name, kNameSize);
        const UBYTE colour = in[466 + slot];
        coloursChanged = coloursChanged || colour != GetColour(slot);
        *mColours[slot] = colour;
    }
    // Invalid sources go before the count is taken, and the count is renewed before links are made
    // from it. UpdateNumberOfSources also resets a current source, stored above as it was sent,
    // that lies beyond the sources present. A removal shifts names and colours along with the
    // sources, so it sets all three flags.
    const bool removed = CheckForAndRemoveInvalidChannels();
    UpdateNumberOfSources();
    CreateAssignments(false);
    InformObjectsOfNewSettings(sourcesChanged || removed, namesChanged || removed, coloursChanged || removed);
}
