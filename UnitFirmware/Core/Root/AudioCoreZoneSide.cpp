// The audio core's zone side and its intermediates: the mix channels numbered zones first, then
// the crossover ways zone by zone, then the unused mixes; the intermediates of the inputs, the
// zones and the crossover ways over the blocks that exist; their rebuild from the storage mark
// when the mixer configuration changes.
#include "UnitFirmware/Core/Root/AudioCoreDM.h"

#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/Audio/Blocks/AudioCoreIntermediates.h"
#include "UnitFirmware/Core/Audio/Blocks/MixChannel.h"
#include "VNNet/Core/DebugTrace.h"

#include <algorithm>

UBYTE cAudioCoreDM::ConfiguredZones() const
{
    return UBYTE(
        std::min<int>(mMixerConfiguration.GetNumberOfZones(), std::min<int>(mNumberOfZones, kMixChannelSlots)));
}

// ---- Mix channels ----

void cAudioCoreDM::CreateMixChannelsForZones(bool reset)
{
    for (UBYTE zone = 0; zone < ConfiguredZones(); ++zone)
        PlaceMixChannel(zone, std::make_unique<cMixChannel>(nMixChannelNames::Zone(zone + 1).c_str(), zone, mStorage,
                                                            mMixerConfiguration.IsZoneStereoPair(zone / 2),
                                                            mFPGAMixProcManager.get(), mFPGADelayUnit.get(),
                                                            GetChannelMapper(), reset, false, UBYTE(0), UBYTE(0)));
}

void cAudioCoreDM::CreateMixChannelsForXOvers(bool reset)
{
    const int capacity = std::min<int>(mNumberOfZones, kMixChannelSlots);
    int mix = ConfiguredZones();
    for (UBYTE zone = 0; zone < ConfiguredZones(); ++zone) {
        const UBYTE ways = mMixerConfiguration.GetXOverWays(zone);
        if (ways == 0)
            continue;
        if (mix + ways > capacity) {
            // A valid configuration always fits; a damaged one keeps the mixes it has room for.
            DEBUG_ERR_TRACE("Zone %d: %d crossover ways from mix %d exceed the %d mixes", zone + 1, ways, mix,
                            capacity);
            break;
        }
        std::vector<std::unique_ptr<cMixChannel>>& channels = mXOverWayChannels[zone];
        channels.clear();
        for (UBYTE way = 0; way < ways; ++way)
            channels.push_back(std::make_unique<cMixChannel>(
                nMixChannelNames::XOverWay(zone + 1, way + 1, ways).c_str(), UBYTE(mix + way), mStorage, false,
                mFPGAMixProcManager.get(), mFPGADelayUnit.get(), GetChannelMapper(), reset, true, ways, way));
        mix += ways;
    }
    // The mixes left over keep their cells, and their settings, whatever the layout.
    for (; mix < capacity; ++mix)
        PlaceMixChannel(UBYTE(mix),
                        std::make_unique<cMixChannel>(nMixChannelNames::UnusedMix(mix + 1).c_str(), UBYTE(mix),
                                                      mStorage, false, mFPGAMixProcManager.get(), mFPGADelayUnit.get(),
                                                      GetChannelMapper(), false, false, UBYTE(0), UBYTE(0)));
}

void cAudioCoreDM::DestroyMixChannels()
{
    for (std::vector<std::unique_ptr<cMixChannel>>& channels : mXOverWayChannels)
        channels.clear();
    for (std::unique_ptr<cMixChannel>& channel : mMixChannels)
        channel.reset();
}

cMixChannel* cAudioCoreDM::GetXOverWayChannel(UBYTE zone, UBYTE way) const
{
    if (zone >= kMixChannelSlots || way >= mXOverWayChannels[zone].size())
        return nullptr;
    return mXOverWayChannels[zone][way].get();
}

// ---- Intermediates ----

void cAudioCoreDM::CreateInputIntermediates()
{
    for (int input = 0; input < mInputChannelsCreated;) {
        if (input % 2 == 0 && input + 1 < mInputChannelsCreated && mMixerConfiguration.IsInputStereoPair(input / 2)) {
            LinkInputDattens(UBYTE(input), false);
            mIntermediates->CreateStereoInputIntermediates(UBYTE(input));
            input += 2;
        } else {
            mIntermediates->CreateMonoInputIntermediates(UBYTE(input));
            ++input;
        }
    }
}

void cAudioCoreDM::CreateZoneIntermediates()
{
    const int zones = ConfiguredZones();
    for (int zone = 0; zone < zones;) {
        if (zone % 2 == 0 && zone + 1 < zones && mMixerConfiguration.IsZoneStereoPair(zone / 2)) {
            mIntermediates->CreateStereoZoneIntermediates(UBYTE(zone));
            zone += 2;
        } else {
            mIntermediates->CreateMonoZoneIntermediates(UBYTE(zone));
            ++zone;
        }
    }
}

void cAudioCoreDM::CreateAllXOverIntermediates()
{
    const int zones = ConfiguredZones();
    for (int zone = 0; zone < zones;) {
        // Only ways that were built: the intermediates link to their blocks at once.
        if (!mXOverWayChannels[zone].empty())
            CreateXOverIntermediates(UBYTE(zone));
        zone += zone % 2 == 0 && mMixerConfiguration.IsZoneStereoPair(zone / 2) ? 2 : 1;
    }
}

void cAudioCoreDM::CreateXOverIntermediates(UBYTE zone)
{
    if (zone >= kMixChannelSlots)
        return;
    const size_t ways = mXOverWayChannels[zone].size();
    bool stereo = zone % 2 == 0 && zone + 1 < kMixChannelSlots && mMixerConfiguration.IsZoneStereoPair(zone / 2);
    if (stereo && mXOverWayChannels[zone + 1].size() < ways) {
        // The configuration gives the right zone fewer ways: links to ways it does not have would
        // hold up every later link of the unit, so the left zone's crossover stays its own.
        DEBUG_ERR_TRACE("Zone %d has %d crossover ways, its stereo partner %d", zone + 1, int(ways),
                        int(mXOverWayChannels[zone + 1].size()));
        stereo = false;
    }
    mIntermediates->CreateIntermediatesForXOvers(zone, UBYTE(ways), stereo);
}

void cAudioCoreDM::RecreateMixChannelsandIntermediates()
{
    // The new mix channels take the cells of the old ones, from the storage mark, and start
    // from their defaults; the objects after them keep theirs.
    const qint64 allocated = mStorage.AllocatedBytes();
    if (mStorageMark < 0 || !mStorage.SetAllocatedBytes(mStorageMark))
        return;
    CreateMixChannelsForZones(true);
    CreateMixChannelsForXOvers(true);
    mStorage.SetAllocatedBytes(allocated);
    CreateZoneIntermediates();
    CreateAllXOverIntermediates();
}
