#pragma once

#include "UnitFirmware/Core/Audio/Mixer/GainXFade.h"
#include "VNNet/Core/VNTypes.h"

class cNonVolatileStorageManager;
class cVNNetMessage;

/// One crosspoint's record in a crosspoint mixer's status: the gain and the cross-fade time as
/// big-endian words, then mute and on as bytes.
struct sCrosspointRecord
{
    static constexpr int kSize = 6;

    SWORD mGain = 0;
    UWORD mXFadeTime = 0;
    bool mMute = false;
    bool mOn = false;

    /// Read inline: a mixer's recall reads one for each of up to 4,096 crosspoints.
    static sCrosspointRecord Read(const UBYTE* at)
    {
        sCrosspointRecord record;
        record.mGain = SWORD(UWORD(at[0] << 8 | at[1]));
        record.mXFadeTime = UWORD(at[2] << 8 | at[3]);
        record.mMute = at[4] != 0;
        record.mOn = at[5] != 0;
        return record;
    }
};

/// The battery-backed cells of a crosspoint mixer ("Mix Mixer", "Expander Return Mixer"): per
/// crosspoint a cross-fading gain, a mute and an on flag, a row at a time between two sentinels,
/// and the pace of its fade passes. Plain data inside its mixer; the mixer's thread only.
class cCrosspointCells
{
public:
    static constexpr int kMaxRows = 64;
    static constexpr SWORD kOff = -32767;
    static constexpr UBYTE kTicksPerPass = 4;

    /// Takes the start sentinel, rows x columns cells (gains, mutes, ons of a row together) and
    /// the end sentinel from storage; cells whose sentinels do not hold are reset to off.
    void Allocate(cNonVolatileStorageManager& storage, int rows, int columns, UWORD startSentinel, UWORD endSentinel,
                  const char* name);

    sGainXFade& Gain(int row, int column) { return mGains[row][column]; }
    const sGainXFade& Gain(int row, int column) const { return mGains[row][column]; }
    UBYTE& Mute(int row, int column) { return mMutes[row][column]; }
    bool IsMuted(int row, int column) const { return mMutes[row][column] != 0; }
    UBYTE& On(int row, int column) { return mOns[row][column]; }
    bool IsOn(int row, int column) const { return mOns[row][column] != 0; }

    /// Gain, mute and on of one crosspoint onto another (a stereo partner).
    void Copy(int fromRow, int fromColumn, int toRow, int toColumn);
    /// The stereo partner takes the crosspoint's cross-fade time, target gain (fading when fade),
    /// mute and on; true when its gain now fades. A partner that fades on its own still needs the
    /// ramp.
    bool Follow(int row, int column, int partnerRow, int partnerColumn, bool fade);
    /// Writes the crosspoint's status record at out; returns the byte after it.
    UBYTE* WriteRecord(UBYTE* out, int row, int column) const;
    /// Appends one field's wire value: 1 the current gain, 2 the cross-fade time (words), 3 the
    /// mute, anything else the on flag (bytes).
    void AppendField(cVNNetMessage& message, int field, int row, int column) const;

    /// Whether this tick runs a fade pass (every kTicksPerPass-th); the count then starts again.
    bool PassDue();
    /// One fade step for every crosspoint not at its target, each followed by moved(row, column,
    /// record); true when any moved.
    template <class tMoved>
    bool Ramp(int rows, int columns, tMoved&& moved)
    {
        bool any = false;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                sGainXFade& record = mGains[r][c];
                if (record.IsAtTarget())
                    continue;
                record.RampGain();
                moved(UBYTE(r), UBYTE(c), record);
                any = true;
            }
        return any;
    }

    /// Reads a status's version and count: version 2 carries its count, version 1 means
    /// versionOneCount. False, reported, for any other version.
    static bool ReadStatusHeader(const cVNNetMessage& status, int versionOneCount, int& count, int& offset);

private:
    void Reset(int rows, int columns);

    UWORD* mStartSentinel = nullptr;
    sGainXFade* mGains[kMaxRows] = {};
    UBYTE* mMutes[kMaxRows] = {};
    UBYTE* mOns[kMaxRows] = {};
    UWORD* mEndSentinel = nullptr;
    UBYTE mTickDivider = kTicksPerPass;
};
