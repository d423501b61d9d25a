/*
 * Drives a link whose snake protocol is chosen at run time. RequestSnakeProtocolChange just
 * records the choice in mState, and a later TickEvent carries it out. Normal ticks run the device
 * manager; when local status has been requested, the following tick reads it, applies a waiting
 * protocol change and returns to normal. The readiness tests all look at link 0.
 */
#include "UnitFirmware/Core/Tether/VKDriverBase.h"

cVKDriverBase::cVKDriverBase(cSPIMasterBase* spiMaster, const char* name, cAudioCoreDM* audioCore,
                             cNonVolatileStorageManager& storage, unsigned long long mac)
    : cTobrinDriverBase(spiMaster, kChipSelect, name, audioCore, storage)
    , mControl(spiMaster, kChipSelect)
    , mUnitMAC(mac)
{
    // Nothing chosen yet: the first link-up picks the protocol. The windows stay the base's
    // 0x1700/0x1800.
    mState.mProtocol = SNAKE_PROTOCOL_NONE;
    SetTobrinEthernetHeaders();
    SetZorbicEthernetHeaders();
    EnableOmniPort();
}

void cVKDriverBase::Initialised()
{
    GetDeviceManager()->SetParent(this);
}

void cVKDriverBase::SetTobrinEthernetHeaders()
{
    mControl.SetTobrinEthernetHeaders(mDestinationMAC, mUnitMAC);
}

void cVKDriverBase::SetZorbicEthernetHeaders()
{
    mControl.SetZorbicEthernetHeaders(mDestinationMAC, mUnitMAC);
}

void cVKDriverBase::EnableOmniPort()
{
    mControl.WritePortMode(SNAKE_PROTOCOL_TOBRIN);
}

bool cVKDriverBase::IsVorrinLinkUp(UBYTE) const
{
    return IsLinkUp(0) && GetSnakeProtocol() == SNAKE_PROTOCOL_HUB_MODE;
}

bool cVKDriverBase::IsWirepathLinkReady()
{
    return IsLinkUp(0) && GetSnakeProtocol() == SNAKE_PROTOCOL_WIREPATH;
}

bool cVKDriverBase::IsReadyForDiscovery()
{
    return IsLinkUp(0);
}

bool cVKDriverBase::RequestSnakeProtocolChange(eSnakeProtocol protocol)
{
    // Asking again for the chosen protocol starts nothing new; the answer tells whether its change
    // is still waiting.
    if (protocol == mState.mProtocol)
        return mState.mChangePending;
    mState.mProtocol = protocol;
    mState.mChangePending = true;
    return true;
}

void cVKDriverBase::GetLocalStatus()
{
    const bool lost = mControl.GetLocalStatus(mState);
    SetLinkFlag(0, mState.mLinkUp);
    if (lost)
        GetDeviceManager()->LinkDown();
}

void cVKDriverBase::ChangeSnakeProtocol()
{
    const eSnakeProtocol protocol = mState.mProtocol;
    // If the port mode cannot be written, the windows and hub mode stay as they were.
    if (!mControl.WritePortMode(protocol))
        return;
    // The windows and the manager's hub mode follow the protocol (the base does both).
    SetSnakeProtocol(protocol);
    if (protocol == SNAKE_PROTOCOL_HUB_MODE)
        mControl.EnableHubMode();
}

void cVKDriverBase::TickEvent()
{
    if (mSetupMode == 0) {
        TickDeviceManager();
        if (IsLocalStatusRequested()) {
            ClearLocalStatusRequest();
            mSetupMode = 1;
        }
        return;
    }
    // The status is read before the change, so link loss is reported under the old protocol.
    GetLocalStatus();
    if (mState.mChangePending) {
        mState.mChangePending = false;
        ChangeSnakeProtocol();
    }
    mSetupMode = 0;
}
