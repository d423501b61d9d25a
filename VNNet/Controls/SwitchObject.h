#pragma once

#include "VNNet/Controls/AudioDriver.h"
#include "VNNet/Controls/LinkAnswers.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/VNTypes.h"

class cSwitchObject;

/// Parameters of a switch object.
enum : UWORD
{
    M_SWITCH_VALUE = PARAMETER_BASE + 0, // UBYTE
    M_SWITCH_DELTA = PARAMETER_BASE + 1, // SWORD, a relative step request for the driver
};

/// Binds one switch-like control to the object network through its owned cSwitchObject;
/// subclasses read and write the control. Owned by the control's owner; the read and write
/// operations run on the Syscall thread.
class cSwitchBaseDriver : public cAudioDriver
{
public:
    /// Creates the switch object under name (polled every tick when scan is set); without a name
    /// the driver has no object and cannot link.
    cSwitchBaseDriver(const char* name, bool scan);
    ~cSwitchBaseDriver() override;

    /// The source's parameter drives the switch.
    virtual void Link(const char* sourcePath, UWORD sourceParameter, UBYTE remove, UBYTE sync, bool bidirect);
    /// The switch drives the destination's parameter.
    virtual void ReverseLink(const char* destinationPath, UWORD destinationParameter, UBYTE remove, UBYTE sync,
                             bool bidirect);
    virtual UBYTE ReadSwitch() = 0;
    virtual void WriteSwitch(UBYTE value) = 0;
    virtual void WriteSwitchDelta(SWORD delta);
    /// The switch object's tick reading: the state, and whether the control's user changed it
    /// since the last poll. Such a change goes out even when the state reads as the object last
    /// had it, also on the object's first tick. A control without a user of its own has nothing to
    /// add to ReadSwitch.
    virtual UBYTE PollSwitch(bool& changedByUser)
    {
        changedByUser = false;
        return ReadSwitch();
    }
    /// The object is about to write a subscriber's value while nobody subscribes to the switch's
    /// own (a one-way link): a user's change it holds back could never be sent, and the value
    /// takes its place.
    virtual void ForgetUnsentChange() { }
    /// Whether the control holds a user's change that has not gone out yet; such a change keeps
    /// an object that ticks only when asked ticking until it goes.
    virtual bool HasUnsentChange() { return false; }

    cSwitchObject* GetSwitchObject() const;
    /// The two-way links asked for (Link with bidirect and sync) whose far side has not
    /// subscribed yet.
    cTwoWayLinksAsked& TwoWayLinksAsked() { return mTwoWayLinksAsked; }

protected:
    /// Gives a driver made without a name its object, or a new one in place of the current; false
    /// when the registry refuses the name, the current object then stays. Dispatch lock held.
    bool CreateSwitchObject(const char* name, bool scan);

private:
    cTwoWayLinksAsked mTwoWayLinksAsked;
};

/// The networked object of a switch: its state (4096) and delta requests (4097). Owned by its
/// driver; Syscall thread or dispatch lock.
class cSwitchObject : public cNetObject
{
public:
    static constexpr UWORD kNumberOfParameters = 2;

    cSwitchObject(const char* name, cSwitchBaseDriver* driver, bool scan);
    ~cSwitchObject() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void ActionTick() override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;
    void ConnectionTerminated(UWORD connectionId, bool lostComms) override;

    /// Under the poll lock or on the Syscall thread: the object no longer ticks at every tick,
    /// only at one after its control asked (RequestOwnTick, when its user changed it), as long as
    /// a change waits to go out. For controls whose state changes only through their own user or
    /// the network.
    void TickOnlyWhenAsked() { SetTicksOnRequest(); }
    /// Writes the control and stores the value without informing anyone; from then on a state the
    /// control reads differently is a change to send, also at the object's first poll.
    void SetValue(UBYTE value);
    UBYTE GetValue() const { return mValue; }

private:
    void Poll();

    UBYTE mValue = 0;
    cSwitchBaseDriver* mDriver;
    bool mFirstPoll = true;
    cLinkAnswers mLinkAnswers{M_SWITCH_VALUE};
};
