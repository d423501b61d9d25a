#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>

class cParamHub;

/// What a processing-block backend reads of a channel backend (an input's or a zone's): its
/// number, its numbered name and its place in a stereo pair. Implemented by the channel
/// backends, which own the processing backends; GUI thread.
class cProcessingChannel
{
public:
    /// 0-based.
    virtual int channelNumber() const = 0;
    virtual QString numberedName() const = 0;
    virtual bool isStereoLHS() const = 0;
    virtual bool isStereoRHS() const = 0;
    /// The colour the channel's strip and the selection popups show it in.
    virtual QColor colour() const = 0;

protected:
    ~cProcessingChannel() = default;
};

/// What the blocks of a zone output (limiter, GEQ-PEQ) read of a zone backend besides the
/// channel's face: its crossover ways and the hub of their levels and polarities. Implemented by
/// the zone backend, which owns those blocks; GUI thread.
class cProcessingZone : public cProcessingChannel
{
public:
    /// The zone's crossover ways, 0 to 4.
    virtual int numberOfXOvers() const = 0;
    /// The zone's "SM XOver Levels %02d" hub (gains from 0x1000 + way, polarities from 0x1004 +
    /// way); null while the zone has none.
    virtual cParamHub* XOverLevelsHub() const = 0;

protected:
    ~cProcessingZone() = default;
};

/// Where a processing-block backend finds the channels of the connected unit that a side-chain
/// source names, and how many there are. Borrowed; GUI thread.
class cProcessingChannelDirectory
{
public:
    virtual int NumberOfInputs() const = 0;
    virtual int NumberOfZones() const = 0;
    /// Null out of range or while the channel has no backend.
    virtual const cProcessingChannel* Input(int input) const = 0;
    virtual const cProcessingChannel* Zone(int zone) const = 0;
    /// The unit's mixes (zones and crossover ways together).
    virtual int NumberOfMixes() const = 0;
    /// The mix that carries way of zone; NumberOfMixes() when there is none (no such zone in
    /// use, no such way).
    virtual int MixForXOver(int zone, int way) const = 0;

protected:
    ~cProcessingChannelDirectory() = default;
};
