#pragma once

#include "VNNet/Core/NetObject.h"

#include <array>

/// "Scene Custom MIDI": the current preset's custom MIDI string (in memory only). A status set
/// (a preset recall) stores the string and sends it, when not empty, as off-node MIDI to the
/// unit's MIDI manager; command 256 stores a string without sending. Syscall thread.
class cSceneCustomMIDI : public cNetObject
{
public:
    static constexpr const char* kName = "Scene Custom MIDI";
    static constexpr UBYTE kStatusVersion = 1;
    static constexpr UBYTE kMaxLength = 49;
    static constexpr UWORD kStringParameter = 4096;
    static constexpr UWORD kStoreCommand = 256;

    cSceneCustomMIDI(const char* name, const char* midiManagerName);
    ~cSceneCustomMIDI() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    /// Sends the stored string to the subscribers of 4096; nothing when it is empty.
    void SendMIDIStringMessage();

    UBYTE Length() const { return mLength; }
    const UBYTE* String() const { return mString.data(); }

private:
    void CreateAssignments(const char* midiManagerName);
    void SetStatus(const cVNNetMessage& message);
    void GetStatus(const cVNNetMessage& request);
    /// Reads the length at position and the bytes after it; false, with a report and the stored
    /// string unchanged, when the length is above 49 or runs past the message.
    bool UnpackMessageData(const cVNNetMessage& message, int position);

    UBYTE mLength = 0;
    std::array<UBYTE, kMaxLength> mString{};
};
