#pragma once

#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNTypes.h"

struct sParameterLinkingCommand;

/// Base of every soft switch: a networked object that acts when the switch owning it changes
/// state, sending through its parameter 4096 to whatever its link made subscribe there. Owned by
/// the manager that built it from a setting; Syscall thread or under the poll lock.
class cSoftSwitchControl : public cNetObject
{
public:
    static constexpr UWORD M_OUTPUT = 4096;

    /// actingState: the switch state the control acts on (true press, false release).
    cSoftSwitchControl(const char* name, UWORD numberOfParameters, bool actingState, bool tick);
    ~cSoftSwitchControl() override;

    /// The owning switch was pressed (true) or released (false).
    virtual void SwitchStateChanged(bool state);
    // The front panel's keys; no other owner calls these.
    virtual void UpSwitchStateChanged(bool state);
    virtual void DownSwitchStateChanged(bool state);
    /// Whether the control used the select key.
    virtual bool SelSwitchStateChanged(bool state);
    /// Whether the control took the front-panel screen.
    virtual bool ScreenControl(bool take);
    virtual void NewSceneHeader(UWORD scene);

    bool GetActingState() const { return mActingState; }

    /// The failure callback of every soft switch's link commands: the control then has no effect.
    static void LinkFailedCallback(sParameterLinkingCommand* command);

protected:
    /// Sends value to every subscriber of parameter method (4096, or the playback requests).
    void SendSwitchValue(UBYTE value, UWORD method = M_OUTPUT);
    void SendSwitchWord(UWORD value, UWORD method = M_OUTPUT);
    /// Sends length bytes (a request of several fields) through method.
    void SendSwitchBytes(const UBYTE* bytes, UWORD length, UWORD method);
    /// Answers a new subscriber of the switch's output with the one-byte state it holds now.
    void SendStateToNewSubscriber(UWORD connectionId, UWORD handle, UWORD destinationMethod, bool state);

    const bool mActingState;

private:
    void SendSwitchMessage(UWORD method);

    cVNNetMessage mSwitchMessage;
    cVNNetMessage mSyncMessage;
};
