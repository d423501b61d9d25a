#pragma once

/// The unit's remote-controller models, as its managers name them: the slot's model.
enum eIPControllerManagerType : int
{
    IPCTLR_RQC = 0,
    IPCTLR_RQD = 1,
    IPCTLR_RQA = 2,
    IPCTLR_GPIO = 3, // the GPIO remote, model RQE
    IPCTLR_RQB = 4,
};

/// The link to one remote controller, as the holder publishes it (byte 0 of a slot's status).
enum eIPConnectionState : int
{
    IP_NOT_CONNECTED = 0,
    IP_CONNECTING = 1,
    IP_UPDATING = 2,
    IP_CONNECTED = 3,
};

/// What a remote-controller manager tells the holder of all managers. The holder implements it;
/// the managers call it on the Syscall thread, only when something actually changed.
class cIPCtlrManagerHolderInterface
{
public:
    virtual ~cIPCtlrManagerHolderInterface() = default;

    /// The slot's link state changed.
    virtual void ConnectionStateChanged(eIPControllerManagerType type, unsigned char index) = 0;
    /// The slot's error flag changed.
    virtual void ErrorStateChanged(eIPControllerManagerType type, unsigned char index) = 0;
    /// The slot's target host followed the controller's new name.
    virtual void UnitNameChanged(eIPControllerManagerType type, unsigned char index) = 0;
};
