#pragma once

#include "UnitFirmware/Core/Tether/TobrinDeviceManager.h"

/// What the link option card's driver needs of the Port B link driver that runs the card's
/// message transport: the link went down, and the protocol it now applies. The link driver
/// implements it and hands itself to the card driver; unit tick only.
class cOptionCardLinkDriverInterface
{
public:
    virtual ~cOptionCardLinkDriverInterface() = default;
    virtual void LinkDown() = 0;
    /// The message windows and hub mode of protocol; a value above 2 is reported.
    virtual void SetProtocol(eSnakeProtocol protocol) = 0;
};
