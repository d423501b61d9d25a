#pragma once

#include "Common/ObjectParameters/NameColourParameters.h"
#include "UnitFirmware/Core/Audio/Metering/UnitMeteringRepeater.h"
#include "UnitFirmware/Core/Audio/Mixer/Mixer.h"
#include "UnitFirmware/Core/Features/SourceSelectorController.h"
#include "VNNet/Core/NetObject.h"

#include <algorithm>
#include <memory>

class cExpanderReturnMixerDriver;
class cMixMixerDriver;
class cMixerConfigurationBase;
class cMixerDriver;
class cNonVolatileStorageManager;
class cRoomCombinerController;

/// What room combining needs of the unit's MIDI manager: the room gains, sources and dividers
/// sent out as MIDI. Implemented by the MIDI manager; Syscall thread.
class cRoomMIDIManagerInterface
{
public:
    virtual ~cRoomMIDIManagerInterface() = default;

    virtual void SendRoomGain(UBYTE room, UWORD gain) = 0;
    virtual void NewRoomSource(UBYTE room, UBYTE source, UBYTE colour, const char* name) = 0;
    virtual void SendRoomDivider(UBYTE a, UBYTE b, bool closed) = 0;
};

/// Where the room combiner tells the mixers that a zone plays another zone's programme: "Mixer",
/// "Mix Mixer" (with the leading zone) and "Expander Return Mixer", always in that order.
/// Syscall thread.
class cRoomZoneCombiningInterface
{
public:
    virtual ~cRoomZoneCombiningInterface() = default;

    virtual void MixerZoneIsCombined(bool combined, UBYTE zone) = 0;
    virtual void MixMixerZoneIsCombined(bool combined, UBYTE zone, UBYTE leadZone) = 0;
    virtual void ExpanderReturnZoneIsCombined(bool combined, UBYTE zone) = 0;
};

/// "Room Dividers": the open or closed state of the movable wall between every pair of rooms,
/// kept in battery-backed cells. Owned by the room combiner; Syscall thread or poll lock.
class cRoomDividers : public cNetObject
{
public:
    static constexpr const char* kName = "Room Dividers";
    static constexpr int kRooms = 16;
    static constexpr UWORD kNumberOfParameters = 256;
    static constexpr UWORD kStartSentinel = 39333;
    static constexpr UWORD kEndSentinel = 53017;
    static constexpr UBYTE kStatusVersion = 1;
    static constexpr int kStatusLength = 121;
    static constexpr UWORD kDivider = 4096;

    cRoomDividers(const char* name, cRoomCombinerController* owner, cNonVolatileStorageManager& storage);
    ~cRoomDividers() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    /// Closes every open divider, informing each; the owner is not called.
    void ResetRoomDividers();
    /// From MIDI: refused with a report for rooms above 15; nothing for a >= b or no change.
    void MIDINewDivider(UBYTE a, UBYTE b, bool closed);
    /// Borrowed; none until set.
    void SetUnitMIDIManager(cRoomMIDIManagerInterface* manager) { mMIDIManager = manager; }
    void SetSceneSafe(bool safe) { mSceneSafe = safe; }
    bool IsSceneSafe() const { return mSceneSafe; }

    /// True when divider (a, b), a < b, is closed; rooms outside 0..15 count as closed.
    bool IsClosed(int a, int b) const;
    static UWORD DividerMethod(int a, int b) { return UWORD(kDivider + 16 * a + b); }
    /// The divider's byte in the status block.
    static int StatusOffset(int a, int b) { return 1 + b * (b - 1) / 2 + a; }

    void WriteStatus(cVNNetMessage& status) const;
    /// False, reported, with nothing changed, for an unknown version or a short block.
    bool SetStatus(const cVNNetMessage& status);

private:
    void DividerMessage(cVNNetMessage& message);
    void InformDivider(int a, int b);

    cRoomCombinerController* mOwner;
    UWORD* mStartSentinel = nullptr;
    UBYTE* mGrid[kRooms] = {};
    UWORD* mEndSentinel = nullptr;
    bool mSceneSafe = true;
    cRoomMIDIManagerInterface* mMIDIManager = nullptr;
};

/// "Room Combiner": which zone serves which room, the editor's room layout, the groups of rooms
/// joined by open dividers, the room gains and each room's view of its source selector; tells
/// the mixers which zones are combined. Owns "Room Dividers". Owned by the audio core; made under
/// the poll lock or on the Syscall thread, then Syscall thread.
class cRoomCombinerController : public cNetObject
{
public:
    static constexpr const char* kName = "Room Combiner";
    static constexpr int kRooms = 16;
    static constexpr int kLayoutCells = 256;
    static constexpr int kSources = 20;
    static constexpr int kSourceNameSize = 17;
    static constexpr int kZoneNameSize = 9;
    static constexpr int kConfigurationLength = kRooms + kLayoutCells; // 272
    static constexpr int kStatusLength = 1 + kConfigurationLength;     // 273
    static constexpr UBYTE kStatusVersion = 1;
    static constexpr UBYTE kNoZone = 255;
    static constexpr UWORD kNumberOfParameters = 818;
    static constexpr UWORD kStartSentinel = 39077;
    static constexpr UWORD kEndSentinel = 53016;
    static constexpr UWORD kUnityGain = 32768;

    enum : UWORD
    {
        kConfiguration = 4096,
        kZoneGain = 4097,
        kRoomGain = 4113,
        kMeter = 4129,
        kRightMeter = 4145,
        kZoneName = 4161,
        kZoneColour = 4177,
        kSourceCount = 4193,
        kOwnSource = 4209,
        kSourceName = 4225,
        kSourceColour = 4545,
        kRoomSource = 4865,
        kUnused = 4881,
        kLowestRooms = 4913
    };

    // The objects the room links name, and their parameters (z is the zone).
    static constexpr const char* kMixerName = "Mixer";
    static constexpr const char* kRepeaterName = cUnitMeteringRepeater::kName;
    static constexpr const char* kZoneNamesName = nNameColourParameters::kZoneObject;
    static constexpr UWORD kMixerZoneGain = cMixer::kOutputGain;
    static constexpr UWORD kRepeaterZoneMeter = cMeteringRepeaterBase::M_MIX_POST_FADER;
    static constexpr UWORD kZoneNameParameter = nNameColourParameters::kFirstName;
    static constexpr UWORD kZoneColourParameter = nNameColourParameters::kFirstZoneColour;
    static constexpr UWORD kSelectorSourceCount = cSourceSelectorController::kNumberOfSources;
    static constexpr UWORD kSelectorSourceName = cSourceSelectorController::kName;
    static constexpr UWORD kSelectorSourceColour = cSourceSelectorController::kColour;
    static constexpr UWORD kSelectorCurrentSource = cSourceSelectorController::kCurrentSource;

    /// The audio core's form: the three mixers through their drivers (any may be null).
    cRoomCombinerController(const char* name, cNonVolatileStorageManager& storage,
                            const cMixerConfigurationBase& configuration, cMixerDriver* mixer,
                            cMixMixerDriver* mixMixer, cExpanderReturnMixerDriver* expanderReturns);
    /// With the mixers behind an interface (borrowed, may be null).
    cRoomCombinerController(const char* name, cNonVolatileStorageManager& storage,
                            const cMixerConfigurationBase& configuration, cRoomZoneCombiningInterface* mixers);
    ~cRoomCombinerController() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    /// The mixer configuration or a zone's stereo setting changed: revalidates the zones and
    /// relinks; the groups stay.
    void MixerConfigChanged(const cMixerConfigurationBase& configuration);
    void SetDividersRecallFilter(bool safe);
    /// Borrowed; none until set. Also given to the dividers.
    void SetUnitMIDIManager(cRoomMIDIManagerInterface* manager);
    /// From MIDI; rooms above 15 are refused with a report.
    void MIDISetRoomGain(UBYTE room, UWORD gain);
    void MIDINewSourceSelectorSource(UBYTE room, UBYTE source);
    /// Recomputes the groups and tells the mixers of each room whose lead changed.
    void RoomDividerChanged();

    /// Whether the links to the zones' source-select controllers are made; off until the audio
    /// core has made them (a link to a missing object would hold every later link). Turning it
    /// on links each room's zone's source count; turning it off takes every selector link away.
    void SetSourceSelectorLinksEnabled(bool enabled);

    cRoomDividers* GetRoomDividers() const { return mDividers.get(); }
    UBYTE GetRoomZone(int room) const { return room >= 0 && room < kRooms ? mRoomZones[room] : kNoZone; }
    UBYTE GetLayoutCell(int index) const
    {
        return index >= 0 && index < kLayoutCells ? mLayout[index / 16][index % 16] : kNoZone;
    }
    UBYTE GetLowestConnectedRoom(int room) const { return mLowest[room & 15]; }
    UWORD GetRoomGain(int room) const { return mGain[room & 15]; }
    UBYTE GetSourceCount(int room) const { return mSourceCount[room & 15]; }
    UBYTE GetCurrentSource(int room) const { return mCurrentSource[room & 15]; }
    const char* GetZoneName(int room) const { return mZoneName[room & 15]; }
    const char* GetSourceName(int room, int source) const { return mSourceName[room & 15][source % kSources]; }

    void WriteStatus(cVNNetMessage& status) const;
    /// False, reported, with nothing changed, for an unknown version or a short block.
    bool SetStatus(const cVNNetMessage& status);
    /// The lowest connected room of every room from a divider state (closed(a, b) for a < b).
    template <typename tClosed>
    static void CalculateConnectedRooms(UBYTE (&lowest)[kRooms], tClosed closed)
    {
        for (int i = 0; i < kRooms; ++i)
            lowest[i] = UBYTE(i);
        for (bool changed = true; changed;) {
            changed = false;
            for (int i = 1; i < kRooms; ++i)
                for (int j = 0; j < i; ++j)
                    if (!closed(j, i) && lowest[i] != lowest[j]) {
                        const UBYTE low = std::min(lowest[i], lowest[j]);
                        lowest[i] = lowest[j] = low;
                        changed = true;
                    }
        }
    }

private:
    void Construct(cNonVolatileStorageManager& storage);
    void CopyConfiguration(const cMixerConfigurationBase& configuration);
    bool ValidateZones();
    bool IsStereoLeft(int zone) const;
    void CreateRoomAssignments(bool remove);
    void LinkSourceSelectorSourceNamesAndColours(bool remove, int room);
    void UnlinkAllSourceSelectors();
    void UpdateOutputLevel(int room);
    void UpdateSourceSelector(int room);
    void InformOtherObjectsOfNewZones();
    void ParameterMessage(cVNNetMessage& message);
    bool ConfigurationMessage(cVNNetMessage& message);
    /// Fills message's payload with the value of parameter method; false when it has none.
    bool WriteValue(cVNNetMessage& message, UWORD method) const;
    void InformByte(UWORD method, UBYTE value);
    void InformWord(UWORD method, UWORD value);
    void InformText(UWORD method, const char* text, int size);
    void InformCurrent(UWORD method);
    static void PutText(cVNNetMessage& message, const char* text, int size);
    static void ReadText(const cVNNetMessage& message, char* out, int size);

    // The copy of the mixer configuration.
    UBYTE mNumberOfZones = 0;
    UBYTE mNumberOfMixes = 0;
    bool mZonePairStereo[32] = {};

    std::unique_ptr<cRoomZoneCombiningInterface> mOwnedMixers;
    cRoomZoneCombiningInterface* mMixers = nullptr;
    UWORD* mStartSentinel = nullptr;
    UBYTE* mRoomZones = nullptr;
    UBYTE* mLayout[kRooms] = {};
    UWORD* mEndSentinel = nullptr;
    std::unique_ptr<cRoomDividers> mDividers;
    cRoomMIDIManagerInterface* mMIDIManager = nullptr;
    bool mSourceSelectorLinks = false;
    UBYTE mLowest[kRooms];
    UBYTE mSourceCount[kRooms] = {};
    char mSourceName[kRooms][kSources][kSourceNameSize] = {};
    UBYTE mSourceColour[kRooms][kSources] = {};
    UBYTE mCurrentSource[kRooms] = {};
    UWORD mGain[kRooms] = {};
    char mZoneName[kRooms][kZoneNameSize];
    UBYTE mZoneColour[kRooms] = {};
};
