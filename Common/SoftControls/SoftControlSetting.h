#pragma once

#include "VNNet/Core/VNTypes.h"

class cVNNetMessage;

/// An LED colour of three bits; GPIO outputs use only off (0) and on (1).
enum eRGBLEDColours : UBYTE
{
    RGB_LED_OFF = 0,
    RGB_LED_RED = 1,
    RGB_LED_GREEN = 2,
    RGB_LED_RED_GREEN = 3,
    RGB_LED_BLUE = 4,
    RGB_LED_RED_BLUE = 5,
    RGB_LED_GREEN_BLUE = 6,
    RGB_LED_RED_GREEN_BLUE = 7,
};

/// The setting of one soft control (a key, a GPIO input, a MIDI soft-control number, a level-sensing
/// slot or an LED): a function code and the record of that code's kind, with the packed record that
/// every status block and setting message carries and the stored image that managers keep. Shared
/// by the unit and the editor; a plain value, one thread at a time.
class cSoftControlSetting
{
public:
    enum eSoftControlFunction : int
    {
        UNUSED = 0,
        IP_MUTE = 1,
        ZONE_MUTE = 2,
        PRESET_RECALL = 3,
        EXTERNAL_CONTROL = 4,
        LAYER_CHANGE = 5,
        AUDIO_PLAYBACK = 6,
        CONTROL_GROUP_MUTE = 7,
        LEVEL_SENSING = 8,
        IP_XPOINT_MUTE = 9,
        ZONE_XPOINT_MUTE = 10,
        IP_LEVEL_UP = 11,
        IP_LEVEL_DOWN = 12,
        ZONE_LEVEL_UP = 13,
        ZONE_LEVEL_DOWN = 14,
        CONTROL_GROUP_LEVEL_UP = 15,
        CONTROL_GROUP_LEVEL_DOWN = 16,
        IP_XPOINT_UP = 17,
        IP_XPOINT_DOWN = 18,
        ZONE_XPOINT_UP = 19,
        ZONE_XPOINT_DOWN = 20,
        PAGING = 21,
        STATIC_LED = 22,
        IP_CONTROL = 23,
        IP_LEVEL = 24,
        ZONE_LEVEL = 25,
        CONTROL_GROUP_LEVEL = 26,
        IP_XPOINT_LEVEL = 27,
        ZONE_XPOINT_LEVEL = 28,
        ZONE_SOURCE_SELECTOR = 29,
        PRESET_SELECT = 30,
        ROOM_COMBINE = 31,
        ROOM_SOURCE_SELECTOR = 32,
        ROOM_LEVEL_UP = 33,
        ROOM_LEVEL_DOWN = 34,
        ROOM_LEVEL = 35,
        ZONE_SOURCE = 36,
        ROOM_SOURCE = 37,
    };
    static constexpr int kNumberOfFunctions = 38;

    enum eMuteType : UBYTE
    {
        MUTE_TOGGLE = 0,
        MUTE_SET_ON = 1,
        MUTE_SET_OFF = 2,
    };
    enum eSendType : UBYTE
    {
        SEND_TCP = 0,
        SEND_UDP = 1,
    };

    static constexpr int kStringSize = 50;
    static constexpr int kAddressSize = 16;
    static constexpr int kNumberOfPagingZones = 64;
    /// The playback channel values (those of the unit's playback objects).
    static constexpr UBYTE kPlaybackOldMonoLeft = 0;
    static constexpr UBYTE kPlaybackOldMonoRight = 1;
    static constexpr UBYTE kPlaybackMonoLeft = 2;
    static constexpr UBYTE kPlaybackMonoRight = 3;
    static constexpr UBYTE kPlaybackStereo = 4;
    /// The stored image: the code as a big-endian 32-bit word, then the packed record from its
    /// version byte on, zero-filled.
    static constexpr int kImageSize = 80;
    static constexpr int kImageCodeSize = 4;

    struct sMuteData
    {
        UBYTE mChannel;
        UBYTE mSecondChannel;
        eMuteType mMuteType;
        bool mInvert;
    };
    struct sMIDIStringData
    {
        UBYTE mLength;
        UBYTE mData[kStringSize];
    };
    struct sAudioPlaybackData
    {
        UWORD mTrack;
        UBYTE mChannel; // kPlaybackMonoLeft, kPlaybackMonoRight or kPlaybackStereo
    };
    struct sLevelSensingData
    {
        UBYTE mMeterType; // an eMeterType value; any byte may arrive
        UBYTE mChannel;
        SWORD mOnLevel;
        SWORD mOffLevel;
        UWORD mHold;
    };
    /// Also the shape of the zone-control-source record, whose second channel means nothing.
    struct sLevelData
    {
        UBYTE mChannel;
        UBYTE mSecondChannel;
        UWORD mRangeMaximum;
        UWORD mRangeMinimum;
        bool mMinusInfinityAtMinimum;
    };
    struct sPagingData
    {
        UBYTE mInputChannel;
        bool mZones[kNumberOfPagingZones];
    };
    struct sCustomIPMessage
    {
        eSendType mSendType;
        char mAddress[kAddressSize]; // dotted IPv4 text, zero-terminated
        UWORD mPort;
        UBYTE mLength;
        UBYTE mData[kStringSize];
    };
    struct sSceneSelectData
    {
        UWORD mFirstScene;
        UWORD mLastScene;
    };
    struct sRoomDividerData
    {
        UBYTE mFirstRoom;
        UBYTE mSecondRoom;
        bool mLatching;
        UWORD mDividedScene;
        UWORD mCombinedScene;
        bool mInvert;
    };
    struct sZoneControlSourceSelectionData
    {
        UBYTE mChannel; // zone or room
        UBYTE mSourceNumber;
    };

    /// Only the record of the current code is meaningful.
    struct sData
    {
        sMuteData mMute;
        UWORD mSceneRecall;
        sMIDIStringData mMIDIString;
        UBYTE mLayer;
        sAudioPlaybackData mAudioPlayback;
        sLevelSensingData mLevelSensing;
        sLevelData mLevel;
        sPagingData mPaging;
        eRGBLEDColours mStaticLED;
        sCustomIPMessage mCustomIP;
        sLevelData mZoneControlSource;
        sSceneSelectData mSceneSelect;
        sRoomDividerData mRoomDivider;
        sZoneControlSourceSelectionData mZoneControlSourceSelection;
    };

    cSoftControlSetting();

    /// The packed length of the code (the largest for the string kinds); 0 and a report for a
    /// code above 37.
    UBYTE GetMessageLength() const;
    /// Writes the record at position and advances past it; the caller made the buffer large enough.
    void PackMessage(cVNNetMessage& message, int& position) const;
    /// Sizes the message to GetMessageLength() and packs the record at 0.
    void SetLengthAndPackMessage(cVNNetMessage& message) const;
    /// Reads a record at position. True only when a whole record of a known code and version 1
    /// was read. A record that runs past the message or whose string length is above 50 is
    /// reported and refused: the code is set, the fields keep their contents and the position
    /// ends past the record's bytes as far as the message holds them. An unknown code is stored
    /// and the position stands past it; a version other than 1 sets the code and leaves the
    /// position past the version byte. A caller stops reading a block at the first false.
    bool FromMessage(const cVNNetMessage& message, int& position, bool sixtyFourInputs);

    /// The stored image of kImageSize bytes.
    void ToImage(UBYTE* image) const;
    /// From a stored image of kImageSize bytes; a code above 37, or an image whose record does not
    /// unpack, loads as code 0 (false).
    bool FromImage(const UBYTE* image, bool sixtyFourInputs);

    bool operator==(const cSoftControlSetting& other) const;
    bool operator!=(const cSoftControlSetting& other) const { return !(*this == other); }
    bool ValidForLED() const;
    bool MatchesLED(const cSoftControlSetting& other) const;
    static bool IsKnownFunction(int code) { return code >= 0 && code < kNumberOfFunctions; }

    // Each getter returns its kind's record for its own codes; for any other code it reports and
    // returns the empty record.
    sMuteData GetMuteData() const;
    UWORD GetSceneRecallData() const;
    sMIDIStringData GetSoftSwitchMIDIStringData() const;
    UBYTE GetLayerData() const;
    sAudioPlaybackData GetAudioPlaybackData() const;
    sLevelSensingData GetLevelSensingData() const;
    sLevelData GetLevelData() const;
    sPagingData GetPagingData() const;
    eRGBLEDColours GetStaticLEDData() const;
    sCustomIPMessage GetCustomIPMessage() const;
    sLevelData GetZoneControlSourceData() const;
    sSceneSelectData GetSceneSelectData() const;
    sRoomDividerData GetRoomDividerData() const;
    sZoneControlSourceSelectionData GetZoneControlSourceSelectionData() const;

    static bool IsMuteFunction(int code);
    static bool IsLevelFunction(int code);
    static bool IsZoneControlSourceFunction(int code)
    {
        return code == ZONE_SOURCE_SELECTOR || code == ROOM_SOURCE_SELECTOR;
    }
    static bool IsZoneControlSourceSelectionFunction(int code) { return code == ZONE_SOURCE || code == ROOM_SOURCE; }

    eSoftControlFunction mFunction = UNUSED;
    sData mData{};

private:
    // Per kind: packing at the running position (past the version byte), unpacking from an
    // offset whose whole record the caller has checked to be inside the message, and comparison.
    void PackMuteMessage(cVNNetMessage& message, int& position) const;
    void MuteFromMessage(const cVNNetMessage& message, int position);
    bool MuteEquals(const cSoftControlSetting& other) const;
    void PackSceneRecallMessage(cVNNetMessage& message, int& position) const;
    void SceneRecallFromMessage(const cVNNetMessage& message, int position);
    bool SceneRecallEquals(const cSoftControlSetting& other) const;
    void PackMIDIStringMessage(cVNNetMessage& message, int& position) const;
    void MIDIStringFromMessage(const cVNNetMessage& message, int position);
    bool MIDIStringEquals(const cSoftControlSetting& other) const;
    void PackLayerMessage(cVNNetMessage& message, int& position) const;
    void LayerFromMessage(const cVNNetMessage& message, int position);
    bool LayerEquals(const cSoftControlSetting& other) const;
    void PackAudioPlaybackMessage(cVNNetMessage& message, int& position) const;
    void AudioPlaybackFromMessage(const cVNNetMessage& message, int position, bool sixtyFourInputs);
    bool AudioPlaybackEquals(const cSoftControlSetting& other) const;
    void PackLevelSensingMessage(cVNNetMessage& message, int& position) const;
    void LevelSensingFromMessage(const cVNNetMessage& message, int position);
    bool LevelSensingEquals(const cSoftControlSetting& other) const;
    void PackLevelMessage(cVNNetMessage& message, int& position) const;
    void LevelFromMessage(const cVNNetMessage& message, int position);
    bool LevelEquals(const cSoftControlSetting& other) const;
    void PackPagingMessage(cVNNetMessage& message, int& position) const;
    void PagingFromMessage(const cVNNetMessage& message, int position);
    bool PagingEquals(const cSoftControlSetting& other) const;
    void PackStaticLEDMessage(cVNNetMessage& message, int& position) const;
    void StaticLEDFromMessage(const cVNNetMessage& message, int position);
    bool StaticLEDEquals(const cSoftControlSetting& other) const;
    void PackCustomIPMessage(cVNNetMessage& message, int& position) const;
    void CustomIPFromMessage(const cVNNetMessage& message, int position);
    bool CustomIPEquals(const cSoftControlSetting& other) const;
    void PackZoneControlSourceMessage(cVNNetMessage& message, int& position) const;
    void ZoneControlSourceFromMessage(const cVNNetMessage& message, int position);
    bool ZoneControlSourceEquals(const cSoftControlSetting& other) const;
    void PackSceneSelectMessage(cVNNetMessage& message, int& position) const;
    void SceneSelectFromMessage(const cVNNetMessage& message, int position);
    bool SceneSelectEquals(const cSoftControlSetting& other) const;
    void PackRoomDividerMessage(cVNNetMessage& message, int& position) const;
    void RoomDividerFromMessage(const cVNNetMessage& message, int position);
    bool RoomDividerEquals(const cSoftControlSetting& other) const;
    void PackZoneControlSourceSelectionMessage(cVNNetMessage& message, int& position) const;
    void ZoneControlSourceSelectionFromMessage(const cVNNetMessage& message, int position);
    bool ZoneControlSourceSelectionEquals(const cSoftControlSetting& other) const;
};
