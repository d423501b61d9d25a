#pragma once

#include "VNNet/Controls/AudioDriver.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/VNTypes.h"

class cLEDObject;

/// Binds one LED to the object network through its owned cLEDObject; subclasses light it.
/// Owned by the LED's owner; WriteLed runs on the Syscall thread.
class cLEDBaseDriver : public cAudioDriver
{
public:
    /// Creates the LED object under name; without a name the driver has none.
    explicit cLEDBaseDriver(const char* name);
    ~cLEDBaseDriver() override;

    virtual void WriteLed(UBYTE state) = 0;

    cLEDObject* GetLEDObject() const;
};

/// The networked object of an LED: parameter 4096 is its state (one UBYTE). Not scanned.
/// Owned by its driver; Syscall thread or dispatch lock.
class cLEDObject : public cNetObject
{
public:
    static constexpr UWORD kNumberOfParameters = 1;

    cLEDObject(const char* name, cLEDBaseDriver* driver);
    ~cLEDObject() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    UBYTE GetState() const { return mState; }

private:
    UBYTE mState = 0;
    cLEDBaseDriver* mDriver;
};
