/*
 * Collects module commands from the channel objects, merges repeats and spreds them over the
 * hardware ticks. AddCommandToQueue filters, gangs and queues; TickEvent drains the current half's
 * queue into a frame, exchanges it and unpacks the meters from the same buffer. The far-end
 * sources decide which channels form a gang.
 */
#include "UnitFirmware/Core/Features/AECController.h"

#include "UnitFirmware/Core/Features/AECNetObject.h"
#include "VNNet/Core/DebugTrace.h"

#include <cstdio>

cAECController::cAECController(cSPIMasterBase* spi, cNonVolatileStorageManager& storage, const char* nameFormat)
    : mSPI(spi)
{
    mConfig.mClockFreq = kClockKHz;
    mConfig.mChipSelect = SPI_CS_9;
    // No two channels share a far-end source until the channel mapper says so.
    for (int channel = 0; channel < kNumberOfChannels; ++channel)
        mFarEndSource[size_t(channel)] = UBYTE(kFirstUnsharedSource + channel);
    // The far-end sources are filled before any object is made, because each channel's constructor
    // already queues commands here.
    mGanging = MakeNetObject<cAECGangingNetObject>(kGangingName, kChannelMapperName, this);
    // The channels take their non-volatile cells in channel order.
    for (int channel = 0; channel < kNumberOfChannels; ++channel) {
        char name[64];
        std::snprintf(name, sizeof name, nameFormat, channel + 1);
        mChannels[size_t(channel)] = MakeNetObject<cAECNetObject>(storage, this, UBYTE(channel), name);
    }
}

cAECController::~cAECController()
{
    for (tNetObjectPtr<cAECNetObject>& channel : mChannels)
        channel.reset();
    mGanging.reset();
}

bool cAECController::IsQueuedCommand(ULONG command)
{
    if (command > AECHostCommunication::HOST_COMMAND_LAST_FIXED)
        return true;
    // A set bit blocks the command. The mask is clear at 1, 2, 5, 6, 9, 10 and 18 to 21, so
    // command 3 is dropped while 5 is queued.
    return ((kQueuedCommandMask >> command) & 0x01) == 0;
}

cAECNetObject* cAECController::GetChannel(int channel) const
{
    return channel >= 0 && channel < kNumberOfChannels ? mChannels[size_t(channel)].get() : nullptr;
}

void cAECController::AddCommandToQueue(UBYTE channel, AECHostCommunication::eHostCommand command, ULONG value,
                                       bool gang)
{
    // A channel beyond the module's would pick a queue and a far-end source it does not have.
    if (channel >= kNumberOfChannels) {
        DEBUG_ERR_TRACE("AEC channel %u out of range", unsigned(channel));
        return;
    }
    // The copies are made with gang off, which stops the recursion after one level, and before the
    // lock is taken, since std::mutex can't be locked twice by one thread. If channels 2 and 5
    // share a source, a trim for 2 is queued for 5 first.
    if (gang && command >= AECHostCommunication::HOST_COMMAND_FAR_END_TRIM &&
        command <= AECHostCommunication::HOST_COMMAND_4) {
        for (int other = 0; other < kNumberOfChannels; ++other)
            if (other != channel && mFarEndSource[size_t(other)] == mFarEndSource[channel])
                AddCommandToQueue(UBYTE(other), command, value, false);
    }
    if (!IsQueuedCommand(command))
        return;
    std::lock_guard<std::mutex> lock(mQueueMutex);
    std::deque<sCommand>& queue = mQueues[channel < kChannelsPerHalf ? 0 : 1];
    bool merged = false;
    for (sCommand& waiting : queue) {
        if (waiting.mChannel == channel && waiting.mCommand == command) {
            // The waiting command takes the newest value but keeps its place. This comes before
            // the size check, so an update still gets through when the queue is full.
            waiting.mValue = value;
            merged = true;
        }
    }
    if (merged)
        return;
    if (queue.size() > MAX_COMMAND_QUEUE_SIZE) {
        DEBUG_ERR_TRACE("AEC command queue full");
        return;
    }
    queue.push_back(sCommand{ULONG(command), channel, value});
}

void cAECController::TickEvent()
{
    // The buffer still holds the last reply; clearing it leaves unused command records at zero.
    mFrame.fill(0);
    mFrame[0] = mCurrentHalf;
    mFrame[1] = 1;
    {
        std::lock_guard<std::mutex> lock(mQueueMutex);
        std::deque<sCommand>& queue = mQueues[mCurrentHalf];
        for (int record = 0; record < 2 && !queue.empty(); ++record) {
            const sCommand command = queue.front();
            queue.pop_front();
            // The two records start at bytes 2 and 8. Channels are numbered within their half, so
            // channel 8 goes out as 2, and the value is sent high byte first.
            UBYTE* at = mFrame.data() + 2 + 6 * record;
            at[0] = UBYTE(command.mCommand);
            at[1] = UBYTE(command.mChannel % kChannelsPerHalf);
            at[2] = UBYTE(command.mValue >> 24);
            at[3] = UBYTE(command.mValue >> 16);
            at[4] = UBYTE(command.mValue >> 8);
            at[5] = UBYTE(command.mValue);
        }
    }
    if (mSPI)
        mSPI->SPITransaction(mConfig, mFrame.data(), kFrameLength);
    for (int j = 0; j < kMetersPerHalf; ++j) {
        // The 24 meters take two bytes each, bytes 2 to 49 of the reply. Bytes 0x12 and 0x34
        // become 0x123400.
        const int at = 2 + 2 * j;
        if (at + 1 >= kFrameLength) {
            DEBUG_ERR_TRACE("ByteOffset %d out of range", at);
            continue;
        }
        mMeters[size_t(mCurrentHalf * kMetersPerHalf + j)] =
            ULONG(mFrame[size_t(at)]) * 65536 + ULONG(mFrame[size_t(at + 1)]) * 256;
    }
    mCurrentHalf = mCurrentHalf == 0 ? 1 : 0;
}

ULONG cAECController::GetMeter(UBYTE channel, AECHostCommunication::eHostMeterType type) const
{
    if (channel >= kNumberOfChannels || type >= kMetersPerChannel)
        return 0;
    // Channel 7, meter 2 is word 30, which TickEvent fills as meter 6 of the second half: 24 + 6.
    return mMeters[size_t(channel * kMetersPerChannel + type)];
}

void cAECController::SetRecallFilter(UBYTE channel, bool filter)
{
    if (cAECNetObject* object = GetChannel(channel))
        object->SetRecallFilter(filter);
}

void cAECController::SetFarEndSourceChannel(UBYTE channel, UBYTE source)
{
    if (channel >= kNumberOfChannels)
        return;
    // Stored first, because the ganged commands sent below find their partners by comparing these
    // sources.
    mFarEndSource[channel] = source;
    if (source <= kHighestGangSource)
        if (cAECNetObject* object = GetChannel(channel))
            object->SendGangedParameters();
}

void cAECController::PushBatteryBackedSettings()
{
    for (tNetObjectPtr<cAECNetObject>& channel : mChannels)
        if (channel)
            channel->AddAllParametersToControllerQueue();
}

std::deque<cAECController::sCommand> cAECController::QueueContents(int half) const
{
    std::lock_guard<std::mutex> lock(mQueueMutex);
    return half == 0 || half == 1 ? mQueues[half] : std::deque<sCommand>();
}
