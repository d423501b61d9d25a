#pragma once

#include <QtCore/QString>

class cConnectedUnit;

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

protected:
    ~cProcessingChannel() = default;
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

protected:
    ~cProcessingChannelDirectory() = default;
};

/// The connected unit's channels: its counts, and its channel backends where they implement
/// cProcessingChannel. Owned by the backend that asks; GUI thread.
class cSystemManagerChannelDirectory final : public cProcessingChannelDirectory
{
public:
    explicit cSystemManagerChannelDirectory(const cConnectedUnit& manager) : mManager(manager) {}

    int NumberOfInputs() const override;
    int NumberOfZones() const override;
    const cProcessingChannel* Input(int input) const override;
    const cProcessingChannel* Zone(int zone) const override;

private:
    const cConnectedUnit& mManager;
};
