#pragma once

#include "UnitFirmware/Core/PembleAndTavish/FrontPanelRootInterface.h"
#include "VNNet/Core/NetObject.h"

class cFrontPanelDriver;
class cNonVolatileStorageManager;
class cZynqClockControl;

/// "Unit Front Panel Brightness" of the 32- and 16-channel units: normal and dimmed levels of the
/// LCD backlight (through the clock control), the key LEDs and the key backlight (through the
/// panel's driver), and auto-dim after a delay without key activity; all kept in battery-backed
/// cells and part of scenes through the status methods. Owned by the unit root, which also hands
/// it to the panel; Syscall thread or poll lock. It ticks only while auto-dim is on.
class cFrontPanelBrightness : public cNetObject, public cFrontPanelAutoDim
{
public:
    static constexpr const char* kName = "Unit Front Panel Brightness";
    static constexpr UWORD kNumberOfParameters = 8;
    static constexpr UWORD kStartSentinel = 4900;
    static constexpr UWORD kEndSentinel = 10280;
    static constexpr UBYTE kStatusVersion = 2;
    static constexpr int kStatusLength = 10;
    static constexpr int kVersion1Length = 4;

    // Parameters: levels as UWORD level x 256, auto-dim one byte, delay a UWORD of 20 ms ticks.
    static constexpr UWORD kNormalScreen = 4096;
    static constexpr UWORD kNormalLED = 4097;
    static constexpr UWORD kNormalKey = 4098;
    static constexpr UWORD kAutoDim = 4099;
    static constexpr UWORD kDelay = 4100;
    static constexpr UWORD kDimmedScreen = 4101;
    static constexpr UWORD kDimmedLED = 4102;
    static constexpr UWORD kDimmedKey = 4103;

    enum eLevel
    {
        SCREEN,
        LED,
        KEY,
        NUMBER_OF_LEVELS
    };

    static constexpr UBYTE kDefaultNormal[NUMBER_OF_LEVELS] = {128, 255, 64};
    static constexpr UBYTE kDefaultDimmed[NUMBER_OF_LEVELS] = {16, 32, 5};
    static constexpr UWORD kDefaultDelay = 500;

    /// Both borrowed and may be null (then that output is skipped). Ends with the normal levels
    /// applied.
    cFrontPanelBrightness(cZynqClockControl* clockControl, cFrontPanelDriver* driver,
                          cNonVolatileStorageManager& storage);
    ~cFrontPanelBrightness() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void ActionTick() override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    /// Key activity: the idle count starts again (the next tick undims).
    void CancelAutoDim() override { mIdleCount = 0; }
    void SetNormalBrightness();
    void DimDisplays();

    /// The 10-byte version-2 block.
    void GetStatus(cVNNetMessage& status) const;
    /// Ignored while safe unless forced; false and reported for an unknown version or a block
    /// shorter than its version's length, nothing changed.
    bool SetStatus(const cVNNetMessage& status, bool force);
    /// Flag 0 of the recall filter's other settings.
    void SetSceneSafe(bool safe) { mSafe = safe; }

    UBYTE GetNormalLevel(eLevel level) const { return mNormal[level] ? *mNormal[level] : kDefaultNormal[level]; }
    UBYTE GetDimmedLevel(eLevel level) const { return mDimmed[level] ? *mDimmed[level] : kDefaultDimmed[level]; }
    bool IsAutoDimOn() const { return mAutoDimOn && *mAutoDimOn != 0; }
    UWORD GetDelay() const { return mDelay ? *mDelay : kDefaultDelay; }
    UWORD GetIdleCount() const { return mIdleCount; }
    bool IsDimmed() const { return mDimmedNow; }
    bool IsSceneSafe() const { return mSafe; }

private:
    void ApplyLevel(eLevel level, UBYTE value);
    void SetNormal(eLevel level, UBYTE value);
    void SetDimmed(eLevel level, UBYTE value);
    void SetAutoDimOn(bool on);
    void SetDelay(UWORD delay);
    /// Ticks every tick while auto-dim is on, rests otherwise.
    void UpdateTicking();
    void InformWord(UWORD method, UWORD value);
    void InformByte(UWORD method, UBYTE value);
    bool ParameterValue(UWORD method, UWORD& value, int& bytes) const;

    cZynqClockControl* mClockControl;
    cFrontPanelDriver* mDriver;
    UWORD* mStartSentinel = nullptr;
    UBYTE* mNormal[NUMBER_OF_LEVELS] = {};
    UBYTE* mDimmed[NUMBER_OF_LEVELS] = {};
    UBYTE* mAutoDimOn = nullptr;
    UWORD* mDelay = nullptr;
    UWORD* mEndSentinel = nullptr;
    UWORD mIdleCount = 0;
    bool mDimmedNow = false;
    bool mSafe = false;
};
