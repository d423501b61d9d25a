/*
 * Packs a soft control's function and its payload into a wire record or a fixed-size stored image,
 * reads both back, and compares settings. A table indexed by function code gives each code a kind,
 * a packed length and an LED flag, and the kind selects the pack, read, compare and getter code,
 * so functions with the same payload share one implementation. FromMessage does the version and
 * length checks before it calls a per-kind reader, and the readers rely on that. The image is the
 * packed record with its code byte widened to four bytes, so ToImage and FromImage go through
 * PackMessage and FromMessage.
 */
#include "Common/SoftControls/SoftControlSetting.h"

#include "AES-Standards/Convert.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/VNNetMessage.h"

#include <algorithm>
#include <cstring>

namespace {

// Payload layouts, as opposed to functions: many function codes map to one kind. A new kind needs
// a case in the switches of PackMessage, FromMessage and operator==. None of them has a default,
// so a compiler that warns about unhandled enumerators can point out a forgotten one.
enum eKind
{
    // Kind of the unused function, whose record is the code byte alone, without version or
    // payload.
    KIND_NONE,
    KIND_MUTE,
    KIND_SCENE_RECALL,
    KIND_MIDI_STRING,
    KIND_LAYER,
    KIND_AUDIO_PLAYBACK,
    KIND_LEVEL_SENSING,
    KIND_LEVEL,
    KIND_PAGING,
    KIND_STATIC_LED,
    KIND_CUSTOM_IP,
    KIND_ZONE_CONTROL_SOURCE,
    KIND_SCENE_SELECT,
    KIND_ROOM_DIVIDER,
    KIND_ZONE_CONTROL_SOURCE_SELECTION,
    // Result of KindOf for a code outside the table; no table row carries it.
    KIND_UNKNOWN,
};

// One function's properties. A row's position in the table is its function code on the wire and in
// stored images, so rows can't be reordered or removed without changing the meaning of existing
// records.
struct sFunctionRow
{
    eKind mKind;
    // Whole record in bytes, including the code and version bytes: a mute is 2 + 4 = 6. For the
    // two string kinds it is the maximum, with a full 50-byte string: 2 + 1 + 50 = 53 for the MIDI
    // string. FromMessage uses it as the exact length for the other kinds, so it must agree with
    // what the pack method writes.
    UBYTE mPackedLength;
    // Whether MatchesLED compares the whole setting or accepts only an unused one.
    bool mValidForLED;
};

// Indexed by the function code.
const sFunctionRow kFunctions[cSoftControlSetting::kNumberOfFunctions] = {
    {KIND_NONE, 1, true},                          // 0 Unused
    {KIND_MUTE, 6, true},                          // 1 I/P Mute
    {KIND_MUTE, 6, true},                          // 2 Zone Mute
    {KIND_SCENE_RECALL, 4, true},                  // 3 Preset Recall
    {KIND_MIDI_STRING, 53, false},                 // 4 External Control
    {KIND_LAYER, 3, true},                         // 5 Layer Change
    {KIND_AUDIO_PLAYBACK, 5, true},                // 6 Audio Playback
    {KIND_MUTE, 6, true},                          // 7 Control Group Mute
    {KIND_LEVEL_SENSING, 10, true},                // 8 Level Sensing
    {KIND_MUTE, 6, true},                          // 9 I/P XPoint Mute
    {KIND_MUTE, 6, true},                          // 10 Zone XPoint Mute
    {KIND_LEVEL, 9, false},                        // 11 I/P Level Up
    {KIND_LEVEL, 9, false},                        // 12 I/P Level Down
    {KIND_LEVEL, 9, false},                        // 13 Zone Level Up
    {KIND_LEVEL, 9, false},                        // 14 Zone Level Down
    {KIND_LEVEL, 9, false},                        // 15 Control Group Level Up
    {KIND_LEVEL, 9, false},                        // 16 Control Group Level Down
    {KIND_LEVEL, 9, false},                        // 17 I/P XPoint Up
    {KIND_LEVEL, 9, false},                        // 18 I/P XPoint Down
    {KIND_LEVEL, 9, false},                        // 19 Zone XPoint Up
    {KIND_LEVEL, 9, false},                        // 20 Zone XPoint Down
    {KIND_PAGING, 67, true},                       // 21 Paging
    {KIND_STATIC_LED, 3, true},                    // 22 Static LED
    {KIND_CUSTOM_IP, 72, false},                   // 23 IP Control
    {KIND_LEVEL, 9, false},                        // 24 I/P Level
    {KIND_LEVEL, 9, false},                        // 25 Zone Level
    {KIND_LEVEL, 9, false},                        // 26 Control Group Level
    {KIND_LEVEL, 9, false},                        // 27 I/P XPoint Level
    {KIND_LEVEL, 9, false},                        // 28 Zone XPoint Level
    {KIND_ZONE_CONTROL_SOURCE, 8, false},          // 29 Zone Source Selector
    {KIND_SCENE_SELECT, 6, false},                 // 30 Preset Select
    {KIND_ROOM_DIVIDER, 10, true},                 // 31 Room Combine
    {KIND_ZONE_CONTROL_SOURCE, 8, false},          // 32 Room Source Selector
    {KIND_LEVEL, 9, false},                        // 33 Room Level Up
    {KIND_LEVEL, 9, false},                        // 34 Room Level Down
    {KIND_LEVEL, 9, false},                        // 35 Room Level
    {KIND_ZONE_CONTROL_SOURCE_SELECTION, 4, true}, // 36 Zone Source
    {KIND_ZONE_CONTROL_SOURCE_SELECTION, 4, true}, // 37 Room Source
};

// Second byte of every record except that of the unused function. FromMessage refuses any other
// value, so a changed payload layout needs a new version and a reader that still knows the old
// one.
constexpr UBYTE kVersion = 1;
// Offset of the length byte of the two string kinds, from the code byte.
constexpr int kMIDIStringLengthOffset = 2;
// Code, version and send type take bytes 0 to 2, the 16 address bytes 3 to 18 and the port 19 and
// 20, which puts the length byte at 21. It must move along with the field order in
// PackCustomIPMessage.
constexpr int kCustomIPLengthOffset = 21;

// Checks the code before indexing the table, so callers may pass any number, such as a raw byte
// from a message.
eKind KindOf(int code)
{
    return cSoftControlSetting::IsKnownFunction(code) ? kFunctions[code].mKind : KIND_UNKNOWN;
}

// The Put helpers write one value and advance position by its size. They don't lengthen the
// message, so whoever calls PackMessage has to provide the room beforehand. The message's setters
// take the value first and the position second, the reverse of the helpers' order.
void PutByte(cVNNetMessage& message, int& position, UBYTE value)
{
    message.SetDataBufferUBYTE(value, position);
    position += 1;
}

void PutWord(cVNNetMessage& message, int& position, UWORD value)
{
    message.SetDataBufferUWORD(value, position);
    position += 2;
}

void PutBool(cVNNetMessage& message, int& position, bool value)
{
    PutByte(message, position, BoolToUBYTE(value));
}

/// A string length that fits the 50-byte areas; a longer one written into a setting is reported.
UBYTE BoundedLength(UBYTE length)
{
    // A length of 60 is packed as 50. Both the length byte and the copy loop use the result, so
    // the record stays consistent and the loop stays inside the 50-byte array.
    if (length <= cSoftControlSetting::kStringSize)
        return length;
    DEBUG_ERR_TRACE("Soft control string length %u above %d, packed as %d", unsigned(length),
                    cSoftControlSetting::kStringSize, cSoftControlSetting::kStringSize);
    return UBYTE(cSoftControlSetting::kStringSize);
}

// Shared by the level functions and the source selectors, which both use sLevelData. A source
// selector passes false for withSecond because its record carries no second channel, so that field
// may hold anything.
bool SameLevel(const cSoftControlSetting::sLevelData& a, const cSoftControlSetting::sLevelData& b, bool withSecond)
{
    return a.mChannel == b.mChannel && (!withSecond || a.mSecondChannel == b.mSecondChannel) &&
           a.mRangeMaximum == b.mRangeMaximum && a.mRangeMinimum == b.mRangeMinimum &&
           a.mMinusInfinityAtMinimum == b.mMinusInfinityAtMinimum;
}

// Compares only the bytes in use, so leftovers behind a shorter string don't make two settings
// differ. Two empty strings are equal.
bool SameString(UBYTE lengthA, const UBYTE* a, UBYTE lengthB, const UBYTE* b)
{
    if (lengthA != lengthB)
        return false;
    // Keeps the comparison inside the arrays even when both lengths are above 50; two strings of
    // length 60 are judged by their first 50 bytes.
    const int n = std::min<int>(lengthA, cSoftControlSetting::kStringSize);
    return std::memcmp(a, b, size_t(n)) == 0;
}

} // namespace

cSoftControlSetting::cSoftControlSetting() = default;

// True for codes 1, 2, 7, 9 and 10, which share the mute payload and differ only in the function
// code.
bool cSoftControlSetting::IsMuteFunction(int code)
{
    return KindOf(code) == KIND_MUTE;
}

// True for codes 11 to 20, 24 to 28 and 33 to 35. The source selectors, 29 and 32, also store an
// sLevelData but are a kind of their own, with a shorter record and a separate getter.
bool cSoftControlSetting::IsLevelFunction(int code)
{
    return KindOf(code) == KIND_LEVEL;
}

// Gives the room to reserve, not always the bytes PackMessage writes: a MIDI string control
// reports 53 even when its string is short. An unknown function gives 0, which
// SetLengthAndPackMessage takes as its sign to stop.
UBYTE cSoftControlSetting::GetMessageLength() const
{
    if (!IsKnownFunction(mFunction)) {
        DEBUG_ERR_TRACE("Unknown soft control number");
        return 0;
    }
    return kFunctions[mFunction].mPackedLength;
}

// Writes code, version and payload from position on and leaves position behind the last byte
// written. The message must already be long enough, for which GetMessageLength gives the upper
// bound. String kinds write only the bytes in use, so a 5-byte MIDI string advances position by 2
// + 1 + 5 = 8.
void cSoftControlSetting::PackMessage(cVNNetMessage& message, int& position) const
{
    PutByte(message, position, UBYTE(mFunction));
    // An unknown function leaves just the low byte of its code in the message, with position one
    // further on.
    if (!IsKnownFunction(mFunction)) {
        DEBUG_ERR_TRACE("Unknown soft control function");
        return;
    }
    // FromMessage likewise stops after the code byte for the unused function, so writing a version
    // here would shift whatever follows in the same message.
    if (mFunction == UNUSED)
        return;
    PutByte(message, position, kVersion);
    switch (KindOf(mFunction)) {
    case KIND_MUTE: PackMuteMessage(message, position); break;
    case KIND_SCENE_RECALL: PackSceneRecallMessage(message, position); break;
    case KIND_MIDI_STRING: PackMIDIStringMessage(message, position); break;
    case KIND_LAYER: PackLayerMessage(message, position); break;
    case KIND_AUDIO_PLAYBACK: PackAudioPlaybackMessage(message, position); break;
    case KIND_LEVEL_SENSING: PackLevelSensingMessage(message, position); break;
    case KIND_LEVEL: PackLevelMessage(message, position); break;
    case KIND_PAGING: PackPagingMessage(message, position); break;
    case KIND_STATIC_LED: PackStaticLEDMessage(message, position); break;
    case KIND_CUSTOM_IP: PackCustomIPMessage(message, position); break;
    case KIND_ZONE_CONTROL_SOURCE: PackZoneControlSourceMessage(message, position); break;
    case KIND_SCENE_SELECT: PackSceneSelectMessage(message, position); break;
    case KIND_ROOM_DIVIDER: PackRoomDividerMessage(message, position); break;
    case KIND_ZONE_CONTROL_SOURCE_SELECTION: PackZoneControlSourceSelectionMessage(message, position); break;
    case KIND_NONE:
    case KIND_UNKNOWN: break;
    }
}

// The message becomes one record of the full length from the table. A 5-byte MIDI string fills 8
// of the 53 bytes and the other 45 stay zero; a reader finds the string's end by its length byte.
void cSoftControlSetting::SetLengthAndPackMessage(cVNNetMessage& message) const
{
    const UBYTE length = GetMessageLength();
    message.SetLength(length);
    if (length == 0)
        return; // an unknown code: reported, and no byte to write it into
    // A short string leaves bytes that carry nothing: zeros rather than an old payload.
    std::memset(message.GetDataBuffer(), 0, length);
    int position = 0;
    PackMessage(message, position);
}

// Reads one record at position. The checks run from the code byte to the version, the string
// length and then the whole record, each made before the bytes it covers are read. The function is
// set before the later checks, so after a false return the setting may have the new function
// without a payload read for it, and the caller should discard or reset it as FromImage does.
// sixtyFourInputs matters only to audio playback.
bool cSoftControlSetting::FromMessage(const cVNNetMessage& message, int& position, bool sixtyFourInputs)
{
    const int length = message.GetLength();
    const int start = position;
    if (start < 0 || start >= length) {
        DEBUG_ERR_TRACE("Soft control record at %d is outside the message of %d bytes", start, length);
        return false;
    }
    const int code = message.GetDataBufferUBYTE(start);
    mFunction = eSoftControlFunction(code);
    // From here on position moves even on failure: past the code byte if the function is unknown,
    // past the version byte if the version is, and further for a record that is cut short or has
    // too long a string.
    position = start + 1;
    if (!IsKnownFunction(code)) {
        DEBUG_ERR_TRACE("Unknown soft control number");
        return false;
    }
    if (code == UNUSED)
        return true;

    // Common exit for a record that runs past the message. Position goes to the end because
    // nothing after a cut record can be located, so a caller reading records in a row finds no
    // more.
    const auto refuseShort = [&](int recordLength) {
        DEBUG_ERR_TRACE("Soft control record of function %d needs %d bytes, the message holds %d", code, recordLength,
                        length - start);
        position = length;
        return false;
    };
    // The version byte has to exist before it is read; a message that ends right after the code
    // byte stops here.
    if (start + 2 > length)
        return refuseShort(2);
    const UBYTE version = message.GetDataBufferUBYTE(start + 1);
    position = start + 2;
    if (version != kVersion) {
        DEBUG_ERR_TRACE("Version Mismatch");
        return false;
    }

    const eKind kind = KindOf(code);
    // Exact for the fixed layouts, and replaced below for the string kinds, whose records end with
    // the last string byte in use.
    int recordLength = kFunctions[code].mPackedLength;
    if (kind == KIND_MIDI_STRING || kind == KIND_CUSTOM_IP) {
        const int lengthOffset = kind == KIND_MIDI_STRING ? kMIDIStringLengthOffset : kCustomIPLengthOffset;
        // The length byte itself must lie within the message before it can be used to work out the
        // record's size.
        if (start + lengthOffset + 1 > length)
            return refuseShort(lengthOffset + 1);
        const int stringLength = message.GetDataBufferUBYTE(start + lengthOffset);
        // A MIDI string of 5 bytes gives 2 + 1 + 5 = 8, and a custom IP message of 5 bytes gives
        // 21 + 1 + 5 = 27.
        recordLength = lengthOffset + 1 + stringLength;
        // Protects the 50-byte arrays, since the per-kind readers copy as many bytes as the length
        // byte says. The record's end is still known, so position skips it, but no further than
        // the end of the message: a MIDI string of 60 moves it by at most 63.
        if (stringLength > kStringSize) {
            DEBUG_ERR_TRACE("Soft control string of %d bytes is longer than %d", stringLength, kStringSize);
            position = std::min(start + recordLength, length);
            return false;
        }
    }
    // The one check that covers every payload byte. The readers below use fixed offsets without
    // checks of their own, so it has to come before the switch.
    if (start + recordLength > length)
        return refuseShort(recordLength);

    // Readers receive the offset of the first payload byte, behind code and version, by value.
    // They can't move the caller's position, which is set once after the switch.
    const int fields = start + 2;
    switch (kind) {
    case KIND_MUTE: MuteFromMessage(message, fields); break;
    case KIND_SCENE_RECALL: SceneRecallFromMessage(message, fields); break;
    case KIND_MIDI_STRING: MIDIStringFromMessage(message, fields); break;
    case KIND_LAYER: LayerFromMessage(message, fields); break;
    case KIND_AUDIO_PLAYBACK: AudioPlaybackFromMessage(message, fields, sixtyFourInputs); break;
    case KIND_LEVEL_SENSING: LevelSensingFromMessage(message, fields); break;
    case KIND_LEVEL: LevelFromMessage(message, fields); break;
    case KIND_PAGING: PagingFromMessage(message, fields); break;
    case KIND_STATIC_LED: StaticLEDFromMessage(message, fields); break;
    case KIND_CUSTOM_IP: CustomIPFromMessage(message, fields); break;
    case KIND_ZONE_CONTROL_SOURCE: ZoneControlSourceFromMessage(message, fields); break;
    case KIND_SCENE_SELECT: SceneSelectFromMessage(message, fields); break;
    case KIND_ROOM_DIVIDER: RoomDividerFromMessage(message, fields); break;
    case KIND_ZONE_CONTROL_SOURCE_SELECTION: ZoneControlSourceSelectionFromMessage(message, fields); break;
    case KIND_NONE:
    case KIND_UNKNOWN: break;
    }
    position = start + recordLength;
    return true;
}

// Fills all kImageSize bytes, so the caller's buffer must be at least that large. The code comes
// first as four bytes, high byte first, then the record from its version byte on: a mute packs to
// 6 bytes, of which 5 are copied behind the code.
void cSoftControlSetting::ToImage(UBYTE* image) const
{
    // Clearing first gives the bytes behind a short record a fixed value, so equal settings of one
    // function don't differ through old buffer contents.
    std::memset(image, 0, kImageSize);
    const ULONG code = ULONG(mFunction);
    image[0] = UBYTE(code >> 24);
    image[1] = UBYTE(code >> 16);
    image[2] = UBYTE(code >> 8);
    image[3] = UBYTE(code);
    // Neither has a payload to store, so the image is the code followed by zeros.
    if (!IsKnownFunction(mFunction) || mFunction == UNUSED)
        return;
    // The packed record without its code byte fits the rest of the image (at most 71 bytes).
    cVNNetMessage packed(UWORD(1 + kImageSize - kImageCodeSize));
    int position = 0;
    PackMessage(packed, position);
    // Skips the packed code byte, which the image already holds in its wider form. Position is the
    // number of bytes packed, so position - 1 is what remains.
    std::memcpy(image + kImageCodeSize, packed.GetDataBuffer() + 1, size_t(position - 1));
}

// Rebuilds the wire record from the image and lets FromMessage decode it, so stored and received
// settings pass the same checks. Any failure leaves a default setting rather than a partly read
// one, and returns false. The image must hold kImageSize readable bytes.
bool cSoftControlSetting::FromImage(const UBYTE* image, bool sixtyFourInputs)
{
    const ULONG code = (ULONG(image[0]) << 24) | (ULONG(image[1]) << 16) | (ULONG(image[2]) << 8) | image[3];
    // Tested on the full four-byte value before it is narrowed to one byte: 257 would otherwise
    // become 1 and load as an input mute.
    if (code >= ULONG(kNumberOfFunctions)) {
        DEBUG_ERR_TRACE("Stored soft control function %lu is unknown: loaded as unused",
                        static_cast<unsigned long>(code));
        *this = cSoftControlSetting();
        return false;
    }
    cVNNetMessage record(UWORD(1 + kImageSize - kImageCodeSize));
    record.SetDataBufferUBYTE(UBYTE(code), 0);
    // Copies everything behind the code, used or not, because the record's real length isn't
    // stored. FromMessage works it out from the function and the string length and ignores the
    // rest.
    std::memcpy(record.GetDataBuffer() + 1, image + kImageCodeSize, size_t(kImageSize - kImageCodeSize));
    int position = 0;
    if (!FromMessage(record, position, sixtyFourInputs)) {
        DEBUG_ERR_TRACE("Stored soft control of function %lu does not unpack: loaded as unused",
                        static_cast<unsigned long>(code));
        *this = cSoftControlSetting();
        return false;
    }
    return true;
}

// Compares the function and then only the payload belonging to it, so data of another kind can't
// make two settings differ. Two unused settings are equal whatever else they hold. A setting with
// an unknown function equals nothing, not even itself, so code that looks for changes sees it as
// changed each time.
bool cSoftControlSetting::operator==(const cSoftControlSetting& other) const
{
    if (mFunction != other.mFunction || !IsKnownFunction(mFunction))
        return false;
    switch (KindOf(mFunction)) {
    case KIND_NONE: return true;
    case KIND_MUTE: return MuteEquals(other);
    case KIND_SCENE_RECALL: return SceneRecallEquals(other);
    case KIND_MIDI_STRING: return MIDIStringEquals(other);
    case KIND_LAYER: return LayerEquals(other);
    case KIND_AUDIO_PLAYBACK: return AudioPlaybackEquals(other);
    case KIND_LEVEL_SENSING: return LevelSensingEquals(other);
    case KIND_LEVEL: return LevelEquals(other);
    case KIND_PAGING: return PagingEquals(other);
    case KIND_STATIC_LED: return StaticLEDEquals(other);
    case KIND_CUSTOM_IP: return CustomIPEquals(other);
    case KIND_ZONE_CONTROL_SOURCE: return ZoneControlSourceEquals(other);
    case KIND_SCENE_SELECT: return SceneSelectEquals(other);
    case KIND_ROOM_DIVIDER: return RoomDividerEquals(other);
    case KIND_ZONE_CONTROL_SOURCE_SELECTION: return ZoneControlSourceSelectionEquals(other);
    case KIND_UNKNOWN: break;
    }
    return false;
}

bool cSoftControlSetting::ValidForLED() const
{
    return IsKnownFunction(mFunction) && kFunctions[mFunction].mValidForLED;
}

// Asks whether other is the LED setting that goes with this control. A function that an LED can
// show needs an equal setting; for the rest, such as a level or a MIDI string, the match is an
// unused LED. The call isn't symmetric, since only this setting's function is checked for LED use.
bool cSoftControlSetting::MatchesLED(const cSoftControlSetting& other) const
{
    if (ValidForLED())
        return *this == other;
    return other.mFunction == UNUSED;
}

// Getters -----------------------------------------------------------------------------------------

cSoftControlSetting::sMuteData cSoftControlSetting::GetMuteData() const
{
    // All getters follow this pattern: the stored payload is returned only if the current function
    // is of the matching kind, and otherwise the call is traced and a neutral value returned. A
    // caller can't tell that value from real data, so it should check the function first.
    if (KindOf(mFunction) == KIND_MUTE)
        return mData.mMute;
    DEBUG_ERR_TRACE("Invalid request for Mute Data in SoftControlSetting");
    return sMuteData{};
}

UWORD cSoftControlSetting::GetSceneRecallData() const
{
    if (KindOf(mFunction) == KIND_SCENE_RECALL)
        return mData.mSceneRecall;
    DEBUG_ERR_TRACE("Invalid request for Scene Recall Data in SoftControlSetting");
    return 0;
}

cSoftControlSetting::sMIDIStringData cSoftControlSetting::GetSoftSwitchMIDIStringData() const
{
    if (KindOf(mFunction) == KIND_MIDI_STRING)
        return mData.mMIDIString;
    DEBUG_ERR_TRACE("Invalid request for MIDI String Data in SoftControlSetting");
    return sMIDIStringData{};
}

UBYTE cSoftControlSetting::GetLayerData() const
{
    if (KindOf(mFunction) == KIND_LAYER)
        return mData.mLayer;
    DEBUG_ERR_TRACE("Invalid request for Layer Data in SoftControlSetting");
    return 0;
}

cSoftControlSetting::sAudioPlaybackData cSoftControlSetting::GetAudioPlaybackData() const
{
    if (KindOf(mFunction) == KIND_AUDIO_PLAYBACK)
        return mData.mAudioPlayback;
    DEBUG_ERR_TRACE("Invalid request for Audio Playback Data in SoftControlSetting");
    sAudioPlaybackData empty{};
    // Sets the channel mode by name, so the fallback is mono left rather than the zero that value
    // initialisation leaves.
    empty.mChannel = kPlaybackMonoLeft;
    return empty;
}

cSoftControlSetting::sLevelSensingData cSoftControlSetting::GetLevelSensingData() const
{
    if (KindOf(mFunction) == KIND_LEVEL_SENSING)
        return mData.mLevelSensing;
    DEBUG_ERR_TRACE("Invalid request for Level Sensing Data in SoftControlSetting");
    return sLevelSensingData{};
}

cSoftControlSetting::sLevelData cSoftControlSetting::GetLevelData() const
{
    // Source selectors are refused here although they use the same struct;
    // GetZoneControlSourceData serves them.
    if (KindOf(mFunction) == KIND_LEVEL)
        return mData.mLevel;
    DEBUG_ERR_TRACE("Invalid request for Level Data in SoftControlSetting");
    return sLevelData{};
}

cSoftControlSetting::sPagingData cSoftControlSetting::GetPagingData() const
{
    if (KindOf(mFunction) == KIND_PAGING)
        return mData.mPaging;
    DEBUG_ERR_TRACE("Invalid request for Paging in SoftControlSetting");
    return sPagingData{};
}

eRGBLEDColours cSoftControlSetting::GetStaticLEDData() const
{
    if (KindOf(mFunction) == KIND_STATIC_LED)
        return mData.mStaticLED;
    DEBUG_ERR_TRACE("Invalid request for Static LED in SoftControlSetting");
    return RGB_LED_OFF;
}

cSoftControlSetting::sCustomIPMessage cSoftControlSetting::GetCustomIPMessage() const
{
    if (KindOf(mFunction) == KIND_CUSTOM_IP)
        return mData.mCustomIP;
    DEBUG_ERR_TRACE("Invalid request for Custom IP Message in SoftControlSetting");
    return sCustomIPMessage{};
}

cSoftControlSetting::sLevelData cSoftControlSetting::GetZoneControlSourceData() const
{
    if (KindOf(mFunction) == KIND_ZONE_CONTROL_SOURCE)
        return mData.mZoneControlSource;
    DEBUG_ERR_TRACE("Invalid request for ZONE_CONTROL_SOURCE in SoftControlSetting");
    return sLevelData{};
}

cSoftControlSetting::sSceneSelectData cSoftControlSetting::GetSceneSelectData() const
{
    if (KindOf(mFunction) == KIND_SCENE_SELECT)
        return mData.mSceneSelect;
    DEBUG_ERR_TRACE("Invalid request for SCENE_SELECT in SoftControlSetting");
    return sSceneSelectData{};
}

cSoftControlSetting::sRoomDividerData cSoftControlSetting::GetRoomDividerData() const
{
    if (KindOf(mFunction) == KIND_ROOM_DIVIDER)
        return mData.mRoomDivider;
    DEBUG_ERR_TRACE("Invalid request for ROOM_DIVIDER in SoftControlSetting");
    sRoomDividerData empty{};
    // Scene numbers start at 0, so a zeroed fallback would name a real scene. Both are set to
    // 0xFFFF instead.
    empty.mDividedScene = 0xFFFF;
    empty.mCombinedScene = 0xFFFF;
    return empty;
}

cSoftControlSetting::sZoneControlSourceSelectionData cSoftControlSetting::GetZoneControlSourceSelectionData() const
{
    if (KindOf(mFunction) == KIND_ZONE_CONTROL_SOURCE_SELECTION)
        return mData.mZoneControlSourceSelection;
    DEBUG_ERR_TRACE("Invalid request for ZONE_CONTROL_SOURCE_SELECTION in SoftControlSetting");
    return sZoneControlSourceSelectionData{};
}

// Per kind ----------------------------------------------------------------------------------------

void cSoftControlSetting::PackMuteMessage(cVNNetMessage& message, int& position) const
{
    const sMuteData& d = mData.mMute;
    PutByte(message, position, UBYTE(d.mMuteType));
    PutByte(message, position, d.mChannel);
    PutByte(message, position, d.mSecondChannel);
    PutBool(message, position, d.mInvert);
}

// Like the other readers, takes position as the first payload byte and counts on FromMessage
// having checked the length. The offsets 0 to 3 mirror the write order in PackMuteMessage, and the
// two must change together.
void cSoftControlSetting::MuteFromMessage(const cVNNetMessage& message, int position)
{
    sMuteData& d = mData.mMute;
    d.mMuteType = eMuteType(message.GetDataBufferUBYTE(position));
    d.mChannel = message.GetDataBufferUBYTE(position + 1);
    d.mSecondChannel = message.GetDataBufferUBYTE(position + 2);
    d.mInvert = UBYTEToBool(message.GetDataBufferUBYTE(position + 3));
}

bool cSoftControlSetting::MuteEquals(const cSoftControlSetting& other) const
{
    const sMuteData& a = mData.mMute;
    const sMuteData& b = other.mData.mMute;
    return a.mChannel == b.mChannel && a.mSecondChannel == b.mSecondChannel && a.mMuteType == b.mMuteType &&
           a.mInvert == b.mInvert;
}

void cSoftControlSetting::PackSceneRecallMessage(cVNNetMessage& message, int& position) const
{
    PutWord(message, position, mData.mSceneRecall);
}

void cSoftControlSetting::SceneRecallFromMessage(const cVNNetMessage& message, int position)
{
    mData.mSceneRecall = message.GetDataBufferUWORD(position);
}

bool cSoftControlSetting::SceneRecallEquals(const cSoftControlSetting& other) const
{
    return mData.mSceneRecall == other.mData.mSceneRecall;
}

void cSoftControlSetting::PackMIDIStringMessage(cVNNetMessage& message, int& position) const
{
    // Bounded once and used for both the length byte and the loop, so the byte always states how
    // many follow.
    const UBYTE length = BoundedLength(mData.mMIDIString.mLength);
    PutByte(message, position, length);
    for (int i = 0; i < length; ++i)
        PutByte(message, position, mData.mMIDIString.mData[i]);
}

void cSoftControlSetting::MIDIStringFromMessage(const cVNNetMessage& message, int position)
{
    // FromMessage has checked the length against the area and the message.
    sMIDIStringData& d = mData.mMIDIString;
    // Bytes behind the new length keep their old contents. That does no harm because packing and
    // comparing stop at mLength.
    d.mLength = message.GetDataBufferUBYTE(position);
    for (int i = 0; i < d.mLength; ++i)
        d.mData[i] = message.GetDataBufferUBYTE(position + 1 + i);
}

bool cSoftControlSetting::MIDIStringEquals(const cSoftControlSetting& other) const
{
    return SameString(mData.mMIDIString.mLength, mData.mMIDIString.mData, other.mData.mMIDIString.mLength,
                      other.mData.mMIDIString.mData);
}

void cSoftControlSetting::PackLayerMessage(cVNNetMessage& message, int& position) const
{
    PutByte(message, position, mData.mLayer);
}

void cSoftControlSetting::LayerFromMessage(const cVNNetMessage& message, int position)
{
    mData.mLayer = message.GetDataBufferUBYTE(position);
}

bool cSoftControlSetting::LayerEquals(const cSoftControlSetting& other) const
{
    return mData.mLayer == other.mData.mLayer;
}

void cSoftControlSetting::PackAudioPlaybackMessage(cVNNetMessage& message, int& position) const
{
    PutWord(message, position, mData.mAudioPlayback.mTrack);
    PutByte(message, position, mData.mAudioPlayback.mChannel);
}

// Also converts the two old mono codes, so the setting holds the newer ones after a read and packs
// them from then on. Old mono left depends on the unit: it becomes mono left when sixtyFourInputs
// is set and stereo otherwise. Old mono right becomes mono right in both cases.
void cSoftControlSetting::AudioPlaybackFromMessage(const cVNNetMessage& message, int position, bool sixtyFourInputs)
{
    sAudioPlaybackData& d = mData.mAudioPlayback;
    d.mTrack = message.GetDataBufferUWORD(position);
    d.mChannel = message.GetDataBufferUBYTE(position + 2);
    if (d.mChannel == kPlaybackOldMonoLeft)
        d.mChannel = sixtyFourInputs ? kPlaybackMonoLeft : kPlaybackStereo;
    else if (d.mChannel == kPlaybackOldMonoRight)
        d.mChannel = kPlaybackMonoRight;
}

bool cSoftControlSetting::AudioPlaybackEquals(const cSoftControlSetting& other) const
{
    return mData.mAudioPlayback.mTrack == other.mData.mAudioPlayback.mTrack &&
           mData.mAudioPlayback.mChannel == other.mData.mAudioPlayback.mChannel;
}

void cSoftControlSetting::PackLevelSensingMessage(cVNNetMessage& message, int& position) const
{
    const sLevelSensingData& d = mData.mLevelSensing;
    PutByte(message, position, d.mMeterType);
    PutByte(message, position, d.mChannel);
    // The levels are signed and go out as their 16-bit pattern: -40 is sent as 0xFFD8, and the
    // reader's GetDataBufferSWORD turns it back into -40.
    PutWord(message, position, UWORD(d.mOnLevel));
    PutWord(message, position, UWORD(d.mOffLevel));
    PutWord(message, position, d.mHold);
}

void cSoftControlSetting::LevelSensingFromMessage(const cVNNetMessage& message, int position)
{
    sLevelSensingData& d = mData.mLevelSensing;
    d.mMeterType = message.GetDataBufferUBYTE(position);
    d.mChannel = message.GetDataBufferUBYTE(position + 1);
    d.mOnLevel = message.GetDataBufferSWORD(position + 2);
    d.mOffLevel = message.GetDataBufferSWORD(position + 4);
    d.mHold = message.GetDataBufferUWORD(position + 6);
}

bool cSoftControlSetting::LevelSensingEquals(const cSoftControlSetting& other) const
{
    const sLevelSensingData& a = mData.mLevelSensing;
    const sLevelSensingData& b = other.mData.mLevelSensing;
    return a.mMeterType == b.mMeterType && a.mChannel == b.mChannel && a.mOnLevel == b.mOnLevel &&
           a.mOffLevel == b.mOffLevel && a.mHold == b.mHold;
}

void cSoftControlSetting::PackLevelMessage(cVNNetMessage& message, int& position) const
{
    const sLevelData& d = mData.mLevel;
    PutByte(message, position, d.mChannel);
    PutByte(message, position, d.mSecondChannel);
    PutWord(message, position, d.mRangeMinimum); // the minimum first on the wire
    PutWord(message, position, d.mRangeMaximum);
    PutBool(message, position, d.mMinusInfinityAtMinimum);
}

// The minimum is read from offset 2 and the maximum from offset 4, matching the order on the wire.
// Swapping them would still fit the record length and so pass FromMessage's checks.
void cSoftControlSetting::LevelFromMessage(const cVNNetMessage& message, int position)
{
    sLevelData& d = mData.mLevel;
    d.mChannel = message.GetDataBufferUBYTE(position);
    d.mSecondChannel = message.GetDataBufferUBYTE(position + 1);
    d.mRangeMinimum = message.GetDataBufferUWORD(position + 2);
    d.mRangeMaximum = message.GetDataBufferUWORD(position + 4);
    d.mMinusInfinityAtMinimum = UBYTEToBool(message.GetDataBufferUBYTE(position + 6));
}

bool cSoftControlSetting::LevelEquals(const cSoftControlSetting& other) const
{
    return SameLevel(mData.mLevel, other.mData.mLevel, true);
}

void cSoftControlSetting::PackPagingMessage(cVNNetMessage& message, int& position) const
{
    PutByte(message, position, mData.mPaging.mInputChannel);
    // One byte per zone rather than a bit mask: code, version and input channel plus 64 zone bytes
    // make the 67 in the function table. A different number of zones changes both the table entry
    // and the record layout.
    for (bool zone : mData.mPaging.mZones)
        PutBool(message, position, zone);
}

void cSoftControlSetting::PagingFromMessage(const cVNNetMessage& message, int position)
{
    sPagingData& d = mData.mPaging;
    d.mInputChannel = message.GetDataBufferUBYTE(position);
    for (int zone = 0; zone < kNumberOfPagingZones; ++zone)
        d.mZones[zone] = UBYTEToBool(message.GetDataBufferUBYTE(position + 1 + zone));
}

bool cSoftControlSetting::PagingEquals(const cSoftControlSetting& other) const
{
    const sPagingData& a = mData.mPaging;
    const sPagingData& b = other.mData.mPaging;
    return a.mInputChannel == b.mInputChannel && std::equal(a.mZones, a.mZones + kNumberOfPagingZones, b.mZones);
}

void cSoftControlSetting::PackStaticLEDMessage(cVNNetMessage& message, int& position) const
{
    PutByte(message, position, UBYTE(mData.mStaticLED));
}

void cSoftControlSetting::StaticLEDFromMessage(const cVNNetMessage& message, int position)
{
    mData.mStaticLED = eRGBLEDColours(message.GetDataBufferUBYTE(position));
}

bool cSoftControlSetting::StaticLEDEquals(const cSoftControlSetting& other) const
{
    return mData.mStaticLED == other.mData.mStaticLED;
}

void cSoftControlSetting::PackCustomIPMessage(cVNNetMessage& message, int& position) const
{
    const sCustomIPMessage& d = mData.mCustomIP;
    PutByte(message, position, UBYTE(d.mSendType));
    // Writes the whole fixed-size array, including what follows the end of a shorter address, so
    // the port and the string length stay at fixed offsets. FromMessage needs that to find the
    // length byte at offset 21.
    for (char c : d.mAddress)
        PutByte(message, position, UBYTE(c));
    PutWord(message, position, d.mPort);
    const UBYTE length = BoundedLength(d.mLength);
    PutByte(message, position, length);
    for (int i = 0; i < length; ++i)
        PutByte(message, position, d.mData[i]);
}

void cSoftControlSetting::CustomIPFromMessage(const cVNNetMessage& message, int position)
{
    // FromMessage has checked the length against the area and the message.
    sCustomIPMessage& d = mData.mCustomIP;
    d.mSendType = eSendType(message.GetDataBufferUBYTE(position));
    for (int i = 0; i < kAddressSize; ++i)
        d.mAddress[i] = char(message.GetDataBufferUBYTE(position + 1 + i));
    d.mPort = message.GetDataBufferUWORD(position + 1 + kAddressSize);
    // The same byte FromMessage has already checked: 2 bytes of code and version, plus 3, plus 16
    // for the address, is offset 21 of the record. The string starts one byte later.
    d.mLength = message.GetDataBufferUBYTE(position + 3 + kAddressSize);
    for (int i = 0; i < d.mLength; ++i)
        d.mData[i] = message.GetDataBufferUBYTE(position + 4 + kAddressSize + i);
}

bool cSoftControlSetting::CustomIPEquals(const cSoftControlSetting& other) const
{
    const sCustomIPMessage& a = mData.mCustomIP;
    const sCustomIPMessage& b = other.mData.mCustomIP;
    // The address is compared over its full array, so two addresses that read the same but differ
    // in the bytes behind the text count as different. The payload string is compared only up to
    // its length.
    return a.mSendType == b.mSendType && a.mPort == b.mPort &&
           std::memcmp(a.mAddress, b.mAddress, sizeof a.mAddress) == 0 &&
           SameString(a.mLength, a.mData, b.mLength, b.mData);
}

// Uses sLevelData without its second channel, so the record is one byte shorter than a level's, 8
// rather than 9, and the range starts at payload offset 1.
void cSoftControlSetting::PackZoneControlSourceMessage(cVNNetMessage& message, int& position) const
{
    const sLevelData& d = mData.mZoneControlSource;
    PutByte(message, position, d.mChannel);
    PutWord(message, position, d.mRangeMinimum);
    PutWord(message, position, d.mRangeMaximum);
    PutBool(message, position, d.mMinusInfinityAtMinimum);
}

// Leaves mSecondChannel alone because the record has none, which is why ZoneControlSourceEquals
// leaves it out of the comparison.
void cSoftControlSetting::ZoneControlSourceFromMessage(const cVNNetMessage& message, int position)
{
    sLevelData& d = mData.mZoneControlSource;
    d.mChannel = message.GetDataBufferUBYTE(position);
    d.mRangeMinimum = message.GetDataBufferUWORD(position + 1);
    d.mRangeMaximum = message.GetDataBufferUWORD(position + 3);
    d.mMinusInfinityAtMinimum = UBYTEToBool(message.GetDataBufferUBYTE(position + 5));
}

bool cSoftControlSetting::ZoneControlSourceEquals(const cSoftControlSetting& other) const
{
    return SameLevel(mData.mZoneControlSource, other.mData.mZoneControlSource, false);
}

void cSoftControlSetting::PackSceneSelectMessage(cVNNetMessage& message, int& position) const
{
    PutWord(message, position, mData.mSceneSelect.mFirstScene);
    PutWord(message, position, mData.mSceneSelect.mLastScene);
}

void cSoftControlSetting::SceneSelectFromMessage(const cVNNetMessage& message, int position)
{
    mData.mSceneSelect.mFirstScene = message.GetDataBufferUWORD(position);
    mData.mSceneSelect.mLastScene = message.GetDataBufferUWORD(position + 2);
}

bool cSoftControlSetting::SceneSelectEquals(const cSoftControlSetting& other) const
{
    return mData.mSceneSelect.mFirstScene == other.mData.mSceneSelect.mFirstScene &&
           mData.mSceneSelect.mLastScene == other.mData.mSceneSelect.mLastScene;
}

// Two room bytes, the latching flag, two scene words and the invert flag make 8 payload bytes, or
// 10 with code and version. The flag between the rooms and the scenes puts the words at odd
// payload offsets, 3 and 5, as the reader expects.
void cSoftControlSetting::PackRoomDividerMessage(cVNNetMessage& message, int& position) const
{
    const sRoomDividerData& d = mData.mRoomDivider;
    PutByte(message, position, d.mFirstRoom);
    PutByte(message, position, d.mSecondRoom);
    PutBool(message, position, d.mLatching);
    PutWord(message, position, d.mDividedScene);
    PutWord(message, position, d.mCombinedScene);
    PutBool(message, position, d.mInvert);
}

void cSoftControlSetting::RoomDividerFromMessage(const cVNNetMessage& message, int position)
{
    sRoomDividerData& d = mData.mRoomDivider;
    d.mFirstRoom = message.GetDataBufferUBYTE(position);
    d.mSecondRoom = message.GetDataBufferUBYTE(position + 1);
    d.mLatching = UBYTEToBool(message.GetDataBufferUBYTE(position + 2));
    d.mDividedScene = message.GetDataBufferUWORD(position + 3);
    d.mCombinedScene = message.GetDataBufferUWORD(position + 5);
    d.mInvert = UBYTEToBool(message.GetDataBufferUBYTE(position + 7));
}

bool cSoftControlSetting::RoomDividerEquals(const cSoftControlSetting& other) const
{
    const sRoomDividerData& a = mData.mRoomDivider;
    const sRoomDividerData& b = other.mData.mRoomDivider;
    return a.mFirstRoom == b.mFirstRoom && a.mSecondRoom == b.mSecondRoom && a.mLatching == b.mLatching &&
           a.mDividedScene == b.mDividedScene && a.mCombinedScene == b.mCombinedScene && a.mInvert == b.mInvert;
}

// Holds one chosen source for a channel, unlike the source selector kind, which carries a range.
// Functions 36 and 37 share it, and the function code alone tells them apart.
void cSoftControlSetting::PackZoneControlSourceSelectionMessage(cVNNetMessage& message, int& position) const
{
    PutByte(message, position, mData.mZoneControlSourceSelection.mChannel);
    PutByte(message, position, mData.mZoneControlSourceSelection.mSourceNumber);
}

void cSoftControlSetting::ZoneControlSourceSelectionFromMessage(const cVNNetMessage& message, int position)
{
    mData.mZoneControlSourceSelection.mChannel = message.GetDataBufferUBYTE(position);
    mData.mZoneControlSourceSelection.mSourceNumber = message.GetDataBufferUBYTE(position + 1);
}

bool cSoftControlSetting::ZoneControlSourceSelectionEquals(const cSoftControlSetting& other) const
{
    return mData.mZoneControlSourceSelection.mChannel == other.mData.mZoneControlSourceSelection.mChannel &&
           mData.mZoneControlSourceSelection.mSourceNumber == other.mData.mZoneControlSourceSelection.mSourceNumber;
}
