#pragma once

#include "VNNet/Core/NetObject.h"

class cInputDriverBase;
class cNonVolatileStorageManager;
class cOutputDriverBase;

/// What a digital input and a digital output pair share: one stored setting in battery-backed
/// cells, applied through the port driver, in scenes as [version 1, value]. Owned by its port
/// driver; Syscall thread.
class cDigitalPairSetting : public cNetObject
{
public:
    static constexpr UBYTE DIGITAL_PAIR_VERSION1 = 1;
    static constexpr UWORD PARAM_VALUE = 0x1000;

    void EntrypointMessage(cVNNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    void SetRecallFilter(bool safe) { mRecallSafe = safe; }
    bool IsRecallSafe() const { return mRecallSafe; }
    bool IsChangedSinceStore() const { return mChangedSinceStore; }
    UWORD Pair() const { return mPair; }
    /// The value as parameter 4096 and the current store carry it.
    virtual UBYTE ValueByte() const = 0;

protected:
    cDigitalPairSetting(const char* name, UWORD pair);

    /// The value from a write of parameter 4096 or a current store; whether it differs.
    virtual bool DiffersFrom(UBYTE value) const = 0;
    virtual void Store(UBYTE value) = 0;
    virtual void StoreDefault() = 0;
    virtual void Apply() = 0;
    /// An output marks itself changed on every applied store, an input only on a difference.
    virtual bool MarksChangedOnlyOnDifference() const = 0;

private:
    void SetStatus(const cVNNetMessage& message);
    void ResetStatus();
    void InformValue();
    void Reply(const cVNNetMessage& request, UWORD method, bool withStore);

    UWORD mPair;
    bool mRecallSafe = false;
    bool mTrackingChanges = false;
    bool mChangedSinceStore = false;
};

/// The sample-rate-converter bypass of one digital input pair of an expander port.
class cDigitalInput : public cDigitalPairSetting
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 0x1240;
    static constexpr UWORD SENTINEL_END = 0xAD09;

    cDigitalInput(cNonVolatileStorageManager& storage, cInputDriverBase* driver, UWORD pair, const char* name);
    ~cDigitalInput() override;

    bool SRCBypass() const { return *mBypass != 0; }
    UBYTE ValueByte() const override;

protected:
    bool DiffersFrom(UBYTE value) const override;
    void Store(UBYTE value) override;
    void StoreDefault() override;
    void Apply() override;
    bool MarksChangedOnlyOnDifference() const override { return true; }

private:
    struct sCells
    {
        UWORD mStart;
        UBYTE mBypass;
        UWORD mEnd;
    };
    cInputDriverBase* mDriver; // borrowed: the port driver owns this object
    UWORD* mStartSentinel = nullptr;
    UBYTE* mBypass = nullptr;
    UWORD* mEndSentinel = nullptr;
    sCells mFallback{};
};

/// The output sample rate of one digital output pair of an expander port.
class cDigitalOutput : public cDigitalPairSetting
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 0xABF0;
    static constexpr UWORD SENTINEL_END = 0xBA12;
    static constexpr SLONG kDefaultRate = 3;

    cDigitalOutput(cNonVolatileStorageManager& storage, cOutputDriverBase* driver, UWORD pair, const char* name);
    ~cDigitalOutput() override;

    SLONG SampleRate() const;
    UBYTE ValueByte() const override;

protected:
    bool DiffersFrom(UBYTE value) const override;
    void Store(UBYTE value) override;
    void StoreDefault() override;
    void Apply() override;
    bool MarksChangedOnlyOnDifference() const override { return false; }

private:
    struct sCells
    {
        UWORD mStart;
        UBYTE mRate[4];
        UWORD mEnd;
    };
    void SetSampleRateCell(SLONG rate);
    cOutputDriverBase* mDriver; // borrowed: the port driver owns this object
    UWORD* mStartSentinel = nullptr;
    // Four bytes that follow a two-byte sentinel: read and written bytewise, never as a SLONG.
    UBYTE* mRate = nullptr;
    UWORD* mEndSentinel = nullptr;
    sCells mFallback{};
};
