#pragma once

#include "UnitFirmware/Core/Features/MIDI/AudioCoreMIDIOutput.h"
#include "UnitFirmware/Core/Features/MIDI/MIDIManager.h"
#include "UnitFirmware/Core/Features/MIDI/UnitMIDIAudioCore.h"
#include "UnitFirmware/Core/Audio/Mixer/MixerInterfaces.h"
#include "UnitFirmware/Core/Features/RoomCombiner.h"

class cMixMixer;
class cMixer;
class cMixerConfigurationBase;
class cMIDISoftControlManager;
class cPlaybackManager;

/// "MIDI Manager": the unit's MIDI meaning. MIDI arrives as off-node messages (4096, 4097) on
/// channels 0 to 3 (inputs, zones, control groups, rooms); received values are cached and
/// applied once a tick, the last one winning; the unit's changes go out as MIDI to the
/// subscribers of 4096. Scene recalls go to "Unit Scene Manager" through 4098; its last recalled
/// scene arrives at 4099. Owned by the audio core; Syscall thread.
class cUnitMIDIManager : public cMIDIManager,
                         public cUnitMIDIManagerInterface,
                         public cRoomMIDIManagerInterface,
                         public cAudioCoreMIDIOutput
{
public:
    static constexpr const char* kName = "MIDI Manager";
    static constexpr const char* kSceneManagerName = "Unit Scene Manager";
    static constexpr UWORD kNumberOfParameters = 4;
    static constexpr UWORD kSceneRecall = 4098;
    static constexpr UWORD kLastScene = 4099;
    static constexpr UWORD kSceneManagerRecall = 4096;
    static constexpr UWORD kSceneManagerLastScene = 4101;
    static constexpr UWORD kMaxScene = 500;
    static constexpr int kChannels = 64;
    static constexpr int kGroups = 32;
    static constexpr int kRooms = 16;
    static constexpr int kSelectorZones = 64;
    static constexpr int kNameAnswerBytes = 8;
    static const UBYTE MAX_NUMBER_BANK_SELECTS;

    // The NRPN parameter numbers.
    enum : UBYTE
    {
        kMainLevel = 0x17,
        kInputTrim = 0x18,
        kMicPreGain = 0x19,
        kMicPrePad = 0x1A,
        kMicPrePP = 0x1B,
        kMainLevelStep = 0x20
    };
    // The exclusive commands.
    enum : UBYTE
    {
        kRequest = 1,
        kSendLevel = 2,
        kSendMute = 3,
        kSendLevelStep = 4,
        kTrackPlayback = 6,
        kSoftControl = 7,
        kSourceSelect = 8,
        kNameRequest = 9,
        kNameAnswer = 10,
        kColourRequest = 11,
        kColourAnswer = 12,
        kRoomSource = 13,
        kRoomDivider = 14
    };

    /// Any link may be null; the room dividers are the room combiner's. Gives itself to the
    /// mixer, the mix mixer, the room combiner and its dividers and the audio core, and links to
    /// "Unit Scene Manager".
    cUnitMIDIManager(const char* name, cMixer* mixer, cMixMixer* mixMixer, cPlaybackManager* playback,
                     cRoomCombinerController* roomCombiner, cMIDISoftControlManager* softControls,
                     cMixerConfigurationBase* configuration, cUnitMIDIAudioCore* audioCore, UBYTE numberOfInputs);
    /// Takes itself back from everything it was given to.
    ~cUnitMIDIManager() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void ActionTick() override;
    bool ProcessNoteOn(UBYTE channel, UBYTE note, UBYTE velocity) override;
    bool ProcessControlChange(UBYTE channel, UBYTE controller, UBYTE value, bool fromOffNode) override;
    bool ProcessProgramChange(UBYTE program) override;
    bool ProcessSysex() override;
    bool MIDIChannelIsValid(UBYTE status) override;

    void CreateAssignments(const char* sceneManagerName);
    /// Gives the object again to the mixer, the mix mixer, the room combiner and its dividers.
    void SetAsMainMIDIManager();
    void SendSceneNumber();
    UWORD GetLastSceneNumber() const { return mLastScene; }
    UBYTE GetBank() const { return mBank; }

    // Reports (cUnitMIDIManagerInterface).
    void SendInputMainGain(UBYTE input, UWORD gain) override;
    void SendInputMute(UBYTE input, bool mute) override;
    void SendZoneMainGain(UBYTE zone, UWORD gain) override;
    void SendZoneMute(UBYTE zone, bool mute) override;
    void SendGroupGain(UBYTE group, UWORD gain) override;
    void SendGroupMute(UBYTE group, bool mute) override;
    void SendInputSendGain(UBYTE input, UBYTE zone, UWORD gain) override;
    void SendInputSendMute(UBYTE input, UBYTE zone, bool mute) override;
    void SyncInputMainGain(UBYTE input, UWORD gain) override;
    void SyncZoneMainGain(UBYTE zone, UWORD gain) override;
    void SyncInputSendGain(UBYTE input, UBYTE zone, UWORD gain) override;
    void SyncGroupGain(UBYTE group, UWORD gain) override;
    void SendMixSendGain(UBYTE from, UBYTE to, UWORD gain) override;
    void SendMixSendMute(UBYTE from, UBYTE to, bool mute) override;
    void SyncMixSendGain(UBYTE from, UBYTE to, UWORD gain) override;
    void SyncRoomGain(UBYTE room, UWORD gain);
    // (cRoomMIDIManagerInterface)
    void SendRoomGain(UBYTE room, UWORD gain) override;
    void NewRoomSource(UBYTE room, UBYTE source, UBYTE colour, const char* name) override;
    void SendRoomDivider(UBYTE a, UBYTE b, bool closed) override;
    // (cAudioCoreMIDIOutput)
    void SendMicPreGain(UBYTE input, SWORD gain) override;
    void SendMicPrePad(UBYTE input, bool on) override;
    void SendMicPrePP(UBYTE input, bool on) override;
    void SendInputTrim(UBYTE input, UWORD trim) override;
    /// A zone's source-selector settings (exclusive command 8, settings form): sources colours
    /// and names of count sources; names cut to 16 characters.
    void SourceSelectorSettings(UBYTE zone, UBYTE count, UBYTE current, const UBYTE* colours, const char* const* names);
    /// A zone's source selection (exclusive command 8, single-source form).
    void NewSource(UBYTE zone, UBYTE source, UBYTE colour, const char* name);
    /// Sends a complete MIDI message: to the port (none here) and to the subscribers of 4096.
    void SendMIDI(const UBYTE* data, UWORD length);

    // The value conversions (levels are gain words: 0x8000 is 0 dB, 0 is off).
    static UWORD MIDIByteToCCValue(UBYTE value);
    static UBYTE CCValueToMIDIByte(UWORD gain);
    static UWORD MIDIByteToTrim(UBYTE value);
    static UBYTE CCTrimValueToMIDIByte(UWORD trim);
    static SWORD MIDIByteToMicPreGain(UBYTE value);
    static UBYTE MicPreGainToMIDIByte(SWORD gain);
    static bool MIDIByteToBool(UBYTE value) { return value > 63; }
    static UBYTE BoolToMIDIByte(bool on) { return on ? 127 : 63; }
    /// The exclusive header: F0, maker 7D 00 00, 50, 12, 01 00, channel byte, command.
    static void PutHeader(UBYTE* out, UBYTE channelByte, UBYTE command);
    static constexpr int kHeaderLength = 10;

private:
    /// A value and whether it waits for the next tick.
    struct sPending
    {
        UBYTE mValue = 0;
        bool mPending = false;
    };

    void Give(bool self);
    void MarkPending(sPending& slot, UBYTE value);
    void LastSceneNumber(const cVNNetMessage& message);
    void UpdateSettingsFromMIDI();
    bool NewParameterValueMSB(UBYTE value, UBYTE parameter, UBYTE channel, UBYTE index);
    bool NewParameterValueLSB(UBYTE parameter, UBYTE channel, UBYTE index) const;
    bool IncrementMainGainMSB(UBYTE value, UBYTE channel, UBYTE index);
    /// The level cache of a strip, or null when the index is out of range for the channel.
    sPending* LevelSlot(UBYTE channel, UBYTE index);
    static void Step(sPending& slot, UBYTE value);
    UBYTE NumberOfZones() const;
    bool IsInputRight(UBYTE input) const;
    bool IsZoneRight(UBYTE zone) const;

    // Exclusive handling: bytes read from the exclusive buffer at a cursor from byte 10, never
    // beyond the byte before its F7.
    bool Read(UBYTE& value);
    bool GetValue(UBYTE channel);
    bool SendAddress(UBYTE channel, UBYTE& source, UBYTE& zone);
    bool SetSendLevel(UBYTE channel);
    bool SetSendMute(UBYTE channel);
    bool SetSendLevelIncDec(UBYTE channel);
    bool TrackPlayback();
    bool SourceSelect();
    bool GetNameOfChannel(UBYTE channelByte);
    bool GetColourOfChannel(UBYTE channelByte);
    bool RoomSourceSelect();
    bool RoomDividers();
    void SendNRPN(UBYTE channel, UBYTE index, UBYTE parameter, UBYTE value);
    void SendNote(UBYTE channel, UBYTE note, bool on);
    void SendSendValue(UBYTE command, UBYTE channelByte, UBYTE source, UBYTE zone, UBYTE value);
    /// Command 8 or 13, single-source form.
    void SendSourceMessage(UBYTE command, UBYTE index, UBYTE source, UBYTE colour, const char* name);

    cMixer* mMixer;
    cMixMixer* mMixMixer;
    cPlaybackManager* mPlayback;
    cRoomCombinerController* mRoomCombiner;
    cMIDISoftControlManager* mSoftControls;
    cMixerConfigurationBase* mConfiguration;
    cUnitMIDIAudioCore* mAudioCore;
    UBYTE mNumberOfInputs;

    sPending mInputMute[kChannels];
    sPending mInputLevel[kChannels];
    sPending mInputTrim[kChannels];
    sPending mMicPreGain[kChannels];
    sPending mMicPrePad[kChannels];
    sPending mMicPrePP[kChannels];
    sPending mZoneMute[kChannels];
    sPending mZoneLevel[kChannels];
    sPending mGroupMute[kGroups];
    sPending mGroupLevel[kGroups];
    sPending mRoomLevel[kRooms];
    sPending mInputSendMute[kChannels][kChannels];
    sPending mInputSendLevel[kChannels][kChannels];
    sPending mZoneSendMute[kChannels][kChannels];
    sPending mZoneSendLevel[kChannels][kChannels];
    bool mAnyPending = false;
    // The NRPN registers: [0] for the port, [1] for every off-node source.
    UBYTE mParameterRegister[2] = {};
    UBYTE mIndexRegister[2] = {};
    UBYTE mBank = 0;
    /// None before the scene manager's first report.
    UWORD mLastScene = 0xFFFF;
    int mCursor = 0;
};
