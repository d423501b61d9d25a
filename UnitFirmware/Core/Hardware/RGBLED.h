#pragma once

#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/PollLock.h"

class cRGBLEDDriver;

/// "Front Panel RGB LED": the colour of the unit's status LED (red, green, blue: 4096 to 4098 one
/// level each, 4099 all three), handed to the LED driver once per message. Starts dark. Owned by
/// its driver; Syscall thread.
class cRGBLEDNetObject : public cNetObject
{
public:
    /// Registers and switches the LED off through the driver (borrowed).
    explicit cRGBLEDNetObject(cRGBLEDDriver* driver);
    ~cRGBLEDNetObject() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    UBYTE Red() const { return mRed; }
    UBYTE Green() const { return mGreen; }
    UBYTE Blue() const { return mBlue; }

private:
    cRGBLEDDriver* mDriver;
    UBYTE mRed = 0;
    UBYTE mGreen = 0;
    UBYTE mBlue = 0;
};

/// The unit's status LED: keeps the colour the LED object gives and marks it for the next unit
/// tick. Owns "Front Panel RGB LED". Owned by the unit root; Syscall thread and unit tick.
class cRGBLEDDriver
{
public:
    cRGBLEDDriver();
    virtual ~cRGBLEDDriver();
    cRGBLEDDriver(const cRGBLEDDriver&) = delete;
    cRGBLEDDriver& operator=(const cRGBLEDDriver&) = delete;

    virtual void TickEvent() { }
    virtual void SetRGBLED(UBYTE red, UBYTE green, UBYTE blue);

    bool IsPending() const { return mPending; }
    UBYTE Red() const { return mRed; }
    UBYTE Green() const { return mGreen; }
    UBYTE Blue() const { return mBlue; }
    cRGBLEDNetObject* GetNetObject() const { return mRGBLEDNetObject.get(); }

protected:
    bool mPending = false;
    UBYTE mRed = 0;
    UBYTE mGreen = 0;
    UBYTE mBlue = 0;

private:
    tNetObjectPtr<cRGBLEDNetObject> mRGBLEDNetObject;
};

/// Where the 32/16-channel units show the status LED: the front panel draws it. Implemented by
/// the front panel; Syscall thread.
class cRGBLEDDisplay
{
public:
    virtual ~cRGBLEDDisplay() = default;
    virtual void SetRGBLED(UBYTE red, UBYTE green, UBYTE blue) = 0;
};

/// The 32/16-channel units' status LED: every colour goes to the front panel at once. Owned by
/// the unit root; Syscall thread.
class cRGBLEDDriverPemble : public cRGBLEDDriver
{
public:
    /// The front panel is borrowed; null until the unit has one.
    explicit cRGBLEDDriverPemble(cRGBLEDDisplay* frontPanel)
        : mFrontPanel(frontPanel)
    {
    }

    void SetRGBLED(UBYTE red, UBYTE green, UBYTE blue) override;

private:
    cRGBLEDDisplay* mFrontPanel;
};
