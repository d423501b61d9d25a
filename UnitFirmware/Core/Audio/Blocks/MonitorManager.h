#pragma once

#include "UnitFirmware/Core/System/NonVolatileRecord.h"
#include "UnitFirmware/Core/Audio/Blocks/ProcessingBlock.h"
#include "VNNet/Core/PollLock.h"

#include <cstddef>

class cChannelMapper;
class cFPGAInputProc;
class cFPGAMixProcManager;
class cFPGAMonitorProc;
class cMonitorManager;
class cNonVolatileStorageManager;

namespace nMonitor {
/// The tap points the monitor can listen at.
enum eMonitorSourcePoint : ULONG
{
    MONITOR_OFF = 0,
    MONITOR_PREAMP = 1,
    MONITOR_TRIM = 2,
    MONITOR_GATE = 3,
    MONITOR_GATE_SC_FILTER = 4,
    MONITOR_INSERT_RETURN_A = 5,
    MONITOR_PEQ = 6,
    MONITOR_COMP = 7,
    MONITOR_COMP_SC_FILTER = 8,
    MONITOR_INSERT_RETURN_B = 9,
    MONITOR_GEQ_PEQ = 10,
    MONITOR_DELAY = 11,
    MONITOR_AMM = 12,
    MONITOR_FADER = 13,
    MONITOR_LIMITER = 14,
};
/// The listen-point code of an input tap point; false for a point inputs do not have.
bool InputTapCode(ULONG point, ULONG& code);
/// The listen-point code of a zone tap point; false for a point zones do not have.
bool ZoneTapCode(ULONG point, ULONG& code);
/// A channel as a listen unit's field: rotated left 5 within its byte, then shifted left 4.
ULONG ListenUnitField(UBYTE channel);
} // namespace nMonitor

/// Routes a tap point of an input or a zone to the unit's monitor output and writes its level,
/// through the input processor's or the mix processor's listen constants, the channel mapper's
/// monitor feeds and the monitor processor's level word. Owns "Monitor Manager". Owned by the
/// object factory; made and destroyed on the Syscall thread or under the poll lock, then Syscall
/// thread.
class cMonitorManagerDriver
{
public:
    static constexpr const char* kName = "Monitor Manager";
    /// The level word: block 0, offset 12 of the monitor processor.
    static constexpr UBYTE kLevelBlock = 0;
    static constexpr UWORD kLevelOffset = 12;

    /// Writes the level for 0 dB, then makes the manager. The unused dynamics processor is always
    /// null; inputs and zones bound the channels a source may name. Any processor may be null
    /// (nothing is written there).
    cMonitorManagerDriver(cNonVolatileStorageManager& storage, cFPGAInputProc* inputProcessor,
                          cFPGAMixProcManager* mixProcessors, std::nullptr_t dynamicsProcessor,
                          cFPGAMonitorProc* monitor, cChannelMapper* channelMapper, UBYTE inputs = 64,
                          UBYTE zones = 64);
    virtual ~cMonitorManagerDriver();
    cMonitorManagerDriver(const cMonitorManagerDriver&) = delete;
    cMonitorManagerDriver& operator=(const cMonitorManagerDriver&) = delete;

    void MonitorInputChannelPoint(UBYTE left, UBYTE right, ULONG point);
    void MonitorZoneChannelPoint(UBYTE left, UBYTE right, ULONG point);
    /// Point 0 silences; type 1 a zone, 0 an input; the last argument is not used.
    void NewMonitorSettings(ULONG type, UBYTE left, UBYTE right, ULONG point, UBYTE);
    /// The level word: 0 when muted or off, else the level's 2^30 factor.
    void SetMonitorLevel(SWORD level, bool mute);
    /// The channel mapper's silent monitor feeds.
    void MonitorSilence();

    cMonitorManager* GetManager() const { return mManager.get(); }
    UBYTE GetNumberOfInputs() const { return mInputs; }
    UBYTE GetNumberOfZones() const { return mZones; }

private:
    cFPGAInputProc* mInputProcessor;
    cFPGAMixProcManager* mMixProcessors;
    cFPGAMonitorProc* mMonitor;
    cChannelMapper* mChannelMapper;
    UBYTE mInputs;
    UBYTE mZones;
    tNetObjectPtr<cMonitorManager> mManager;
};

/// "Monitor Manager": which tap point of which input or zone the monitor hears (never stored:
/// every start is off), its level and mute (kept in non-volatile cells). A source change silences
/// the monitor, re-routes on the fourth tick and then restores the level. Ticks only while a
/// change waits. Owned by its driver; Syscall thread only.
class cMonitorManager : public cProcessingBlock
{
public:
    enum : UWORD
    {
        kSource = 0, // 1 byte (point 0) or point, channel type, left, right
        kLevel = 1,  // UWORD gain
        kMute = 2,   // UBYTE switch
        kNumberOfParameters = 3
    };
    enum eChangeState : UBYTE
    {
        eIdle,
        eCounting,
        eApply
    };
    static constexpr UWORD kStartSentinel = 4682;
    static constexpr UWORD kEndSentinel = 10408;
    static constexpr UBYTE kCountdown = 3;
    static constexpr SWORD kLevelOff = -32767;
    static constexpr ULONG kLastPoint = nMonitor::MONITOR_LIMITER;
    static constexpr ULONG kNoChannelType = 2;

    struct sSource
    {
        ULONG mPoint = nMonitor::MONITOR_OFF;
        ULONG mType = 0;
        UBYTE mLeft = 1;
        UBYTE mRight = 1;
        bool operator==(const sSource& other) const
        {
            return mPoint == other.mPoint && mType == other.mType && mLeft == other.mLeft && mRight == other.mRight;
        }
    };

    cMonitorManager(cMonitorManagerDriver* driver, cNonVolatileStorageManager& storage);
    ~cMonitorManager() override;

    void ActionTick() override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    /// The same change as a source message, with the values given (only slot 0 exists).
    void NewMonitorSource(UBYTE slot, ULONG point, ULONG type, UBYTE left, UBYTE right);
    /// Back to off (and informed), unless off already.
    void ClearAllMonitorSource();

    const sSource& GetSource() const { return mSource; }
    SWORD GetLevel() const { return mLevel.Get(); }
    bool GetMute() const { return mMute.Get() != 0; }
    eChangeState GetChangeState() const { return mState; }

protected:
    bool ParameterMessage(const cVNNetMessage& message) override;
    bool ParameterValue(UWORD index, UWORD& value) const override;
    UWORD ParameterPayloadLength(UWORD index) const override;

private:
    /// Takes a new source: silent, then counting. False when it is the current one.
    bool ChangeSource(const sSource& source);
    void WriteLevel();

    cMonitorManagerDriver* mDriver;
    cNonVolatileRecord mRecord;
    tNonVolatileCell<SWORD> mLevel;
    tNonVolatileCell<UBYTE> mMute;
    sSource mSource;
    eChangeState mState = eIdle;
    UBYTE mCountdown = kCountdown;
};
