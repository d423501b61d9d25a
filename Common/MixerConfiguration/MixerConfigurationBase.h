#pragma once

#include "VNNet/Core/VNTypes.h"

#include <memory>

class cVNNetMessage;

/// How a unit's mix matrix is laid out: inputs and mixes (fixed by the unit's size), how many
/// mixes are zones, which neighbouring inputs and zones are stereo pairs, and the crossover ways
/// of each zone (carried by the mixes above the zones). Holds no storage: a derived form provides
/// the tables. Used on the thread of its owner (on the unit, the Syscall thread).
class cMixerConfigurationBase
{
public:
    /// The unit keeps pending tables of this many ways and half as many zone pairs.
    static constexpr UBYTE kMaxNumberOfMixes = 64;

    cMixerConfigurationBase(UBYTE inputs, UBYTE mixes);
    /// The two counts only; the derived form provides and copies its tables.
    cMixerConfigurationBase(const cMixerConfigurationBase& other);
    virtual ~cMixerConfigurationBase();
    /// Copies zones, stereo flags and ways through both sides' tables, using its own counts. The
    /// counts must match: a mismatch is reported and only what both sides hold is copied.
    cMixerConfigurationBase& operator=(const cMixerConfigurationBase& other);

    UBYTE GetNumberOfInputs() const { return mNumberOfInputs; }
    UBYTE GetNumberOfMixes() const { return mNumberOfMixes; }
    UBYTE GetNumberOfZones() const { return mNumberOfZones ? *mNumberOfZones : UBYTE(0); }
    UBYTE GetNumberOfInputPairs() const { return UBYTE(mNumberOfInputs / 2); }
    UBYTE GetNumberOfZonePairs() const { return UBYTE(mNumberOfMixes / 2); }

    // Pairs and zones outside the tables read as mono and as no ways.
    bool IsInputStereoPair(int pair) const;
    bool IsZoneStereoPair(int pair) const;
    UBYTE GetXOverWays(int zone) const;
    /// The left (even) or right (odd) channel of a stereo pair.
    bool IsInputStereoLeft(int input) const { return input >= 0 && input % 2 == 0 && IsInputStereoPair(input / 2); }
    bool IsInputStereoRight(int input) const { return input >= 0 && input % 2 == 1 && IsInputStereoPair(input / 2); }
    bool IsZoneStereoLeft(int zone) const { return zone >= 0 && zone % 2 == 0 && IsZoneStereoPair(zone / 2); }
    bool IsZoneStereoRight(int zone) const { return zone >= 0 && zone % 2 == 1 && IsZoneStereoPair(zone / 2); }

    /// No more zones than mixes, and room above the zones for every crossover way (a stereo
    /// pair's ways, given by its left zone, count twice).
    bool IsConfigValid() const;
    /// The mix that carries a crossover way (from 0) of a zone: zone by zone above the zones,
    /// a stereo pair's left ways before its right ones.
    UBYTE GetMixNumberForXOver(UBYTE zone, UBYTE way) const;
    /// Mixes needed above the zones by the crossover ways.
    int GetCrossoverTotal() const;
    void Trace() const { }

    // The two parameters' payloads, shared by the unit's object and its copies.
    /// Zone layout: zones, the ways of every mix index, the zone stereo flags (with two or more
    /// mixes) and a flag byte.
    UWORD GetZoneLayoutLength() const { return UWORD(mNumberOfMixes + mNumberOfMixes / 2 + 2); }
    UWORD GetInputPairsLength() const { return GetNumberOfInputPairs(); }
    /// Replaces the message's payload with the zone layout and flag as last byte.
    void WriteZoneLayout(cVNNetMessage& message, bool flag) const;
    /// Replaces the message's payload with the input stereo flags.
    void WriteInputPairs(cVNNetMessage& message) const;

protected:
    UBYTE mNumberOfInputs;
    UBYTE mNumberOfMixes;
    // Storage of the derived form; null until it provides it.
    UBYTE* mNumberOfZones = nullptr;
    UBYTE* mInputStereoPairs = nullptr; // inputs / 2 Boolean bytes
    UBYTE* mZoneStereoPairs = nullptr;  // mixes / 2 Boolean bytes
    UBYTE* mXOverWays = nullptr;        // mixes
};

/// A configuration that owns its tables: a snapshot that objects keep to see what changed, or a
/// working copy. A new one has no zones, pairs or ways. Owned by value; one thread at a time.
class cMixerConfiguration : public cMixerConfigurationBase
{
public:
    cMixerConfiguration(UBYTE inputs, UBYTE mixes);
    cMixerConfiguration(const cMixerConfiguration& other);
    ~cMixerConfiguration() override;
    cMixerConfiguration& operator=(const cMixerConfigurationBase& other);
    cMixerConfiguration& operator=(const cMixerConfiguration& other);

    // False (nothing set) outside the tables.
    void SetNumberOfZones(UBYTE zones) { *mNumberOfZones = zones; }
    bool SetInputStereoPair(int pair, bool stereo);
    bool SetZoneStereoPair(int pair, bool stereo);
    bool SetXOverWays(int zone, UBYTE ways);

private:
    void Allocate();

    std::unique_ptr<UBYTE[]> mZonesCell;
    std::unique_ptr<UBYTE[]> mInputPairsTable;
    std::unique_ptr<UBYTE[]> mZonePairsTable;
    std::unique_ptr<UBYTE[]> mWaysTable;
};
