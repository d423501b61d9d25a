#pragma once

#include "UnitFirmware/Core/Audio/Blocks/BiquadFunctions.h"
#include "VNNet/Core/NetObject.h"

#include <string>

/// The names of the crossover objects; zone and way numbers as shown to users, from 1.
namespace nXOverNames {
/// "XOver %02d - Intermediate"
std::string Intermediate(int zone);
/// "XOver Levels %02d"
std::string LevelControl(int zone);
/// The mix channel of a way: "XOver Zone %02d Way %02d - %02d" (zone, way, number of ways)
std::string WayMixName(int zone, int way, int ways);
/// The way's parametric EQ block that carries its slopes: "Parametric EQ, " and the way's mix name
std::string WayEQ(int zone, int way, int ways);
} // namespace nXOverNames

/// The client-facing object of a crossover zone: keeps the crossover frequencies, the slope types
/// and the bypass, computes the slope bands and sends them as band sets to the ways' parametric
/// EQ blocks (and to the stereo partner's). Its settings last in those blocks: it reads slopes
/// and frequencies back from their parametric sets when linked. Bands of a way's EQ: 0-1 the
/// lower slope, 2-3 the lower slope again for a 48 dB type, 4-5 likewise for the upper slope,
/// 6-7 the upper slope; the others flat. Not a cBlockIntermediate: it keeps no copy of a block
/// parameter but computes the ways' bands from its own settings. Owned by the unit's object
/// factory; Syscall thread only.
class cXOverIntermediate : public cNetObject
{
public:
    enum : UWORD
    {
        kBypass = PARAMETER_BASE + 2,             // UBYTE, exchanged with way 0's block
        kFirstBandSet = PARAMETER_BASE + 3,       // + way: band sets exchanged with the way's block
        kFirstParametricSet = PARAMETER_BASE + 7, // + way: the way block's parametric set
        kFirstSlope = PARAMETER_BASE + 11,        // + slope: UBYTE nPEQ::eParametricEqType
        kFirstFrequency = PARAMETER_BASE + 19,    // + index: UWORD frequency code
        kClientBypass = PARAMETER_BASE + 24,      // UBYTE Boolean, for clients
        kNumberOfParameters = 25
    };
    static constexpr UBYTE kMaxWays = 4;
    static constexpr UBYTE kSlopes = 8;
    static constexpr UBYTE kFrequencies = 5;
    static constexpr UWORD kInitialFrequency = 30615; // 400 Hz
    static constexpr UWORD kBandSetQ = 512;

    /// zone from 0; ways 1 to 4 (more are reported and taken as 4). stereo: the left zone of a
    /// pair, whose band sets also reach the right zone's blocks. Links itself at once.
    cXOverIntermediate(const char* name, UBYTE zone, UBYTE ways, bool stereo);
    ~cXOverIntermediate() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    /// With remove, the links' removal.
    void CreateAssignments(bool stereo, bool remove = false);
    /// Stores a slope's type and sends its four bands; false (reported) for a slope beyond 7.
    bool NewSlope(UBYTE slope, UBYTE type);
    /// Stores a frequency and sends the slopes that use it; false (reported) beyond index 4.
    bool NewFreq(UBYTE index, UWORD code);
    /// Computes band of way from the slope's type and the frequency at index, sends the band set.
    void RefreshBand(UBYTE way, UBYTE slope, UBYTE frequencyIndex, UBYTE band);

    UBYTE GetZone() const { return mZone; }
    UBYTE GetNumberOfWays() const { return mWays; }
    UBYTE GetSlope(UBYTE slope) const { return slope < kSlopes ? mSlopes[slope] : UBYTE(0); }
    UWORD GetFrequency(UBYTE index) const { return index < kFrequencies ? mFrequencies[index] : UWORD(0); }
    bool GetBypass() const { return mBypass; }

private:
    /// Whether message, when it is one that only a way block sends (way 0's bypass, a way's band
    /// set or parametric set), came from that way's block; reports it when not.
    bool FromTheWayBlock(const cVNNetMessage& message) const;
    void NewBypass(bool bypass);
    void NewEQParametricSet(UBYTE way, const cVNNetMessage& message);
    void UpdateFrontEnd();
    /// Sends bands first to first + 3 of way for its lower (even) or upper (odd) slope.
    void RefreshSlope(UBYTE way, bool upper);
    void EqBandSet(UBYTE way, UBYTE band, UBYTE slope, UBYTE frequencyIndex, const SLONG words[5]);
    void InformValue(UWORD method, bool oneByte, UWORD value);

    UBYTE mZone;
    UBYTE mWays;
    UWORD mFrequencies[kFrequencies];
    UBYTE mSlopes[kSlopes];
    bool mBypass = false;
    cXOverRealisation mRealisation;
};
