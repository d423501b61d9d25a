#pragma once

#include "UnitFirmware/Core/Features/Playback/Playback.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/PlaybackClockControlInterface.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QObject>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

class cAudioDecode;
class cAudioPlayback;
class cHWGPIODriverBase;
class cLinuxMemoryMapper;
class QString;
class QTimerEvent;

/// The 20 ms timer that feeds the playback hardware; its timer starts with it. The unit has no
/// playback hardware here, so a tick feeds nothing. Owned by the engine; thread that made it.
class cAudioTickObject : public QObject
{
public:
    static constexpr int kIntervalMs = 20;

    explicit cAudioTickObject(cAudioPlayback& engine);
    ~cAudioTickObject() override;

    int TimerId() const { return mTimerId; }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    cAudioPlayback& mEngine;
    int mTimerId = 0;
};

/// The two-player playback engine of the 32/16-channel units: players decode tracks and the
/// hardware plays their sum. Output is inert here: starting a file plays nothing. Owned by the
/// unit's clock control; the players' states are read by the playback manager on the Syscall
/// thread, decoders are only touched under the engine's mutex.
class cAudioPlayback
{
public:
    static constexpr int kNumberOfPlayers = 2;
    static constexpr ULONG kRegisterBlockAddress = 0x20420200;
    static constexpr ULONG kRegisterBlockLength = 0x8000;
    static constexpr ULONG kDefaultRatio = 0x400000;

    /// Borrows all three (any may be null); maps the register block, both players Idle, rate
    /// ratio set, hardware muted and enabled.
    cAudioPlayback(cPlaybackClockControlInterface* clockControl, cHWGPIODriverBase* gpio, cLinuxMemoryMapper* mapper);
    virtual ~cAudioPlayback();
    cAudioPlayback(const cAudioPlayback&) = delete;
    cAudioPlayback& operator=(const cAudioPlayback&) = delete;

    /// Starts path on a player and answers its index; here nothing starts and the answer is 0.
    UBYTE PlayAudioFile(const QString& path, cPlayback::eChannel channel);
    void StopPlaying(UBYTE player);
    void PausePlaying(UBYTE player);
    /// Unmutes the hardware on the first resume.
    void ResumePlaying(UBYTE player);
    bool NoTracksPlaying() const;
    void ControlAudioMute(bool mute);
    void ClearAudioBuffer() { }

    /// A player's state; Idle for a player that does not exist. Any thread.
    cPlayback::ePlaybackState PlayerState(UBYTE player) const;
    bool HasDecoder(UBYTE player) const;
    bool IsMuted() const { return mMuted; }
    /// The register block inside its mapping; null when it could not be mapped.
    volatile ULONG* Registers() const { return mRegisters; }

private:
    cPlaybackClockControlInterface* mClockControl;
    cHWGPIODriverBase* mGPIO;
    cLinuxMemoryMapper* mMapper;
    void* mMapping = nullptr;
    volatile ULONG* mRegisters = nullptr;
    mutable std::recursive_mutex mMutex; // guards the decoders
    std::array<std::unique_ptr<cAudioDecode>, kNumberOfPlayers> mDecoders;
    std::array<std::atomic<int>, kNumberOfPlayers> mStates;
    bool mMuted = true;
    std::unique_ptr<cAudioTickObject> mTickObject;
};
