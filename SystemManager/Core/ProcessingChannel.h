#pragma once

#include <QtCore/QObject>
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

class cParamHubBoolDriver;
class cParamHubUBYTEDriver;

/// What the processing that spans the inputs (the automatic mic mixer, the echo cancellers) reads
/// and asks of an input strip besides the channel's face: the strip as the pages are given it, its
/// name, its gate's bypass and its inserts. Implemented by the input backend; GUI thread.
class cProcessingInput : public cProcessingChannel
{
public:
    /// The input strip behind an entry of the channel directory; null for none or anything else.
    static cProcessingInput* Of(QObject* object) { return dynamic_cast<cProcessingInput*>(object); }

    /// The strip itself, as the pages are given it.
    virtual QObject* StripObject() = 0;
    virtual QString name() const = 0;
    /// The gate's bypass; null while the strip has no gate.
    virtual cParamHubBoolDriver* GateBypassDriver() const = 0;
    virtual cParamHubUBYTEDriver* insertAOperatingLevelDriver() const = 0;
    virtual cParamHubUBYTEDriver* insertBOperatingLevelDriver() const = 0;
    virtual cParamHubBoolDriver* insertABypassDriver() const = 0;
    virtual cParamHubBoolDriver* insertBBypassDriver() const = 0;
    /// The insert (0 A, 1 B) feeds nothing and returns nothing.
    virtual void unassignInsert(int insert) = 0;
    /// Tells the strip's pages that what its inserts are assigned to changed.
    virtual void AnnounceInsertsChanged() = 0;
    /// The automatic mic mixer's backend of this input, which the strip shows.
    virtual void SetAMMInputBackend(QObject* backend) = 0;

protected:
    ~cProcessingInput() = default;
};
