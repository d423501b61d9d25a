#pragma once

#include "Common/SoftControls/SoftControlSetting.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNTypes.h"

struct sParameterLinkingCommand;

/// Base of every soft LED: a networked object whose parameter 4096 carries the colour an LED shows,
/// linked (with sync) to the parameter of the object that drives the physical or virtual LED;
/// 4097, where a subclass has it, is the watched value. Owned by the manager that built it from a
/// setting; Syscall thread or under the poll lock.
class cSoftLEDControl : public cNetObject
{
public:
    static constexpr UWORD M_OUTPUT = 4096;
    static constexpr UWORD M_INPUT = 4097;

    /// Registers, then queues the link of 4096 to ledParameter of ledObjectName.
    cSoftLEDControl(const char* name, UWORD numberOfParameters, bool tick, const char* ledObjectName,
                    UWORD ledParameter);
    ~cSoftLEDControl() override;

    /// Takes and ignores 4097 (LEDs without an input); everything else as every object.
    void EntrypointMessage(cVNNetMessage& message) override;
    /// A synchronised subscriber of 4096 is sent off (0).
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    /// Does nothing in every soft LED.
    virtual void RefreshLED();
    /// The colour (an eRGBLEDColours value) the LED shows now.
    virtual UBYTE GetLEDState();

    /// Queues with the system builder the link of this LED's 4096 to ledParameter of ledObjectName,
    /// with sync, one way; reports and links nothing without a builder.
    void CreateLEDAssignment(const char* ledObjectName, UWORD ledParameter);
    /// The failure callback of the LED's link: the LED then simply shows nothing.
    static void LinkFailedCallback(sParameterLinkingCommand* command);

protected:
    /// Answers a synchronised subscriber of 4096 with colour; other source methods go to the
    /// default.
    void AnswerSync(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod, UBYTE colour);
    /// Sends a new colour to every subscriber of 4096.
    void SendColour(UBYTE colour);

    cVNNetMessage mLEDMessage;
};

/// The LED of a setting that shows nothing: always off, no input.
class cUnusedSoftLED : public cSoftLEDControl
{
public:
    cUnusedSoftLED(const char* name, const char* ledObjectName, UWORD ledParameter);
    ~cUnusedSoftLED() override;
};

/// An LED of one colour fixed at construction.
class cStaticSoftLED : public cSoftLEDControl
{
public:
    cStaticSoftLED(const char* name, const char* ledObjectName, UWORD ledParameter, eRGBLEDColours colour);
    ~cStaticSoftLED() override;

    /// A synchronised subscriber of 4096 is sent the colour.
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;
    UBYTE GetLEDState() override { return UBYTE(mColour); }

private:
    const eRGBLEDColours mColour;
};
