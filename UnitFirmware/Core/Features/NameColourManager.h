#pragma once

#include "Common/ObjectParameters/NameColourParameters.h"
#include "UnitFirmware/Core/System/NonVolatileRecord.h"
#include "VNNet/Core/NetObject.h"

#include <vector>

class cNonVolatileStorageManager;

/// The short names (at most 8 bytes, kept as the bytes the editor sends) and colours of one
/// kind of channel (inputs, zones or control groups): kept in non-volatile cells, offered as
/// one parameter per name and per colour, and stored and recalled with scenes. Owned by the
/// audio core; Syscall thread only, no lock of its own.
class cNameColourManager : public cNetObject
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 0xC1D6;
    static constexpr UWORD SENTINEL_END = 0xD3C1;
    static constexpr UBYTE kStatusVersion = 1;
    static constexpr int kNameLength = 8;
    /// A name's cell, in storage, in messages and in the status block: the text and its zero.
    static constexpr int kNameCell = kNameLength + 1;

    static constexpr const char* kInputManagerName = nNameColourParameters::kInputObject;
    static constexpr const char* kZoneManagerName = nNameColourParameters::kZoneObject;
    static constexpr const char* kGroupManagerName = nNameColourParameters::kGroupObject;

    /// Takes its cells; when they are not found, every channel gets "<prefix><index + first>"
    /// and the default colour.
    cNameColourManager(const char* name, UBYTE channels, UBYTE defaultColour, const char* prefix,
                       cNonVolatileStorageManager& storage, int firstNumber);
    ~cNameColourManager() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    /// The stored name (zero-terminated); null beyond the channels.
    const char* GetChannelName(UBYTE channel) const;
    /// The stored colour; null beyond the channels.
    const UBYTE* GetChannelColour(UBYTE channel) const;
    /// Stores and informs the first 8 bytes of text when they differ from the stored name.
    void SetChannelName(UBYTE channel, const char* text);
    void SetChannelColour(UBYTE channel, UBYTE colour);
    /// Store without informing.
    void StoreChannelName(UBYTE channel, const char* text);
    void StoreChannelColour(UBYTE channel, UBYTE colour);
    void InformOtherObjectsOfNewName(UBYTE channel);
    void InformOtherObjectsOfNewColour(UBYTE channel);
    /// Every name "<prefix><index + first>", every colour colour; nothing informed.
    void Reset(UBYTE colour, const char* prefix, int firstNumber);
    /// While set, a scene recall (method 14) leaves the channel's name and colour; channels
    /// beyond the count are ignored.
    void SetChannelRecallFilter(UBYTE channel, bool safe);
    bool GetChannelRecallFilter(UBYTE channel) const { return channel < mChannels && mRecallFilter[channel]; }

    UBYTE GetNumberOfChannels() const { return mChannels; }
    UWORD GetFirstColourParameter() const { return mFirstColourParameter; }
    /// Version byte, the names in 9-byte cells, the colours.
    UWORD GetStatusLength() const { return UWORD(1 + (kNameCell + 1) * mChannels); }

private:
    /// The name a text gives: its bytes up to a zero, at most 8 and never past length, then
    /// zeros to fill the cell.
    static void NameCell(const UBYTE* text, int length, UBYTE (&cell)[kNameCell]);
    bool NameDiffers(UBYTE channel, const UBYTE (&cell)[kNameCell]) const;
    void StoreNameCell(UBYTE channel, const UBYTE (&cell)[kNameCell]);
    void GetStatus(const cVNNetMessage& request);
    void SetStatus(const cVNNetMessage& message, bool applyAll);
    /// Writes the name (9 bytes) or colour of a parameter into message.
    void WriteParameter(cVNNetMessage& message, UWORD index) const;
    void InformParameter(UWORD index);

    UBYTE mChannels;
    UWORD mFirstColourParameter;
    cNonVolatileRecord mRecord;
    std::vector<UBYTE*> mNames;
    UBYTE* mColours = nullptr;
    std::vector<bool> mRecallFilter;
};
