/*
 * Holds the state, decoder and mute bookkeeping for two players, while the hardware is reached
 * through a borrowed clock control and register mapping. States are atomic and can be read without
 * the mutex, whereas a decoder is touched only with it held. mMuted mirrors what the clock control
 * was last told, so it is called only when the mute changes.
 */
#include "UnitFirmware/Core/Features/Playback/AudioPlayback.h"

#include "UnitFirmware/Core/Hardware/PembleAndTavish/LinuxMemoryMapper.h"
#include "UnitFirmware/Core/Features/Playback/AudioDecode.h"

#include <QtCore/QString>
#include <QtCore/QTimerEvent>

cAudioTickObject::cAudioTickObject(cAudioPlayback& engine)
    : mEngine(engine)
{
    mTimerId = startTimer(kIntervalMs, Qt::PreciseTimer);
}

cAudioTickObject::~cAudioTickObject()
{
    // startTimer answers 0 when it fails, and then there is no timer to kill.
    if (mTimerId != 0)
        killTimer(mTimerId);
}

void cAudioTickObject::timerEvent(QTimerEvent* event)
{
    // No playback hardware to feed.
    Q_UNUSED(event);
    Q_UNUSED(mEngine);
}

cAudioPlayback::cAudioPlayback(cPlaybackClockControlInterface* clockControl, cHWGPIODriverBase* gpio,
                               cLinuxMemoryMapper* mapper)
    : mClockControl(clockControl)
    , mGPIO(gpio)
    , mMapper(mapper)
{
    Q_UNUSED(mGPIO);
    if (mMapper) {
        mMapping = mMapper->MapMemory(kRegisterBlockAddress, kRegisterBlockLength);
        mRegisters = mMapper->Locate<volatile ULONG>(mMapping, kRegisterBlockAddress);
    }
    // A default-constructed atomic may hold no defined value before C++20, so each state is stored
    // before anyone reads it.
    for (auto& state : mStates)
        state.store(cPlayback::Idle);
    if (mClockControl) {
        mClockControl->SetAudioPBRatio(kDefaultRatio);
        // Muted before it is enabled, so that enabling starts in silence; this also matches the
        // initial value of mMuted.
        mClockControl->SetAudioPBMute(true);
        mClockControl->SetAudioPBEnable(true);
    }
}

cAudioPlayback::~cAudioPlayback()
{
    if (!mMuted) {
        mMuted = true;
        if (mClockControl)
            mClockControl->SetAudioPBMute(true);
    }
    // The tick object holds a reference to this engine, so it goes before the decoders and the
    // register mapping do.
    mTickObject.reset();
    {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        for (auto& decoder : mDecoders)
            decoder.reset();
    }
    if (mMapper && mMapping)
        mMapper->UnMapMemory(mMapping, kRegisterBlockAddress, kRegisterBlockLength);
}

UBYTE cAudioPlayback::PlayAudioFile(const QString& path, cPlayback::eChannel channel)
{
    // No playback hardware: nothing is decoded or played.
    Q_UNUSED(path);
    Q_UNUSED(channel);
    return 0;
}

void cAudioPlayback::StopPlaying(UBYTE player)
{
    if (player >= kNumberOfPlayers)
        return;
    // The lock covers releasing the decoder, so it cannot vanish while another holder of the mutex
    // uses it.
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    mStates[player].store(cPlayback::Idle);
    mDecoders[player].reset();
}

void cAudioPlayback::PausePlaying(UBYTE player)
{
    if (player < kNumberOfPlayers)
        mStates[player].store(cPlayback::Paused);
}

void cAudioPlayback::ResumePlaying(UBYTE player)
{
    if (player >= kNumberOfPlayers)
        return;
    mStates[player].store(cPlayback::Playing);
    // Only the change from muted to unmuted reaches the clock control; resuming a second player
    // leaves it alone.
    if (mMuted) {
        mMuted = false;
        if (mClockControl)
            mClockControl->SetAudioPBMute(false);
    }
}

// A paused player does not count as playing, so the answer is true with one player Paused and the
// other Idle.
bool cAudioPlayback::NoTracksPlaying() const
{
    for (const auto& state : mStates) {
        if (state.load() == cPlayback::Playing)
            return false;
    }
    return true;
}

void cAudioPlayback::ControlAudioMute(bool mute)
{
    if (mute == mMuted)
        return;
    mMuted = mute;
    if (mClockControl)
        mClockControl->SetAudioPBMute(mute);
}

cPlayback::ePlaybackState cAudioPlayback::PlayerState(UBYTE player) const
{
    // The range test comes first, so player 2 and above never index the array.
    return player < kNumberOfPlayers ? cPlayback::ePlaybackState(mStates[player].load()) : cPlayback::Idle;
}

bool cAudioPlayback::HasDecoder(UBYTE player) const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return player < kNumberOfPlayers && mDecoders[player] != nullptr;
}
