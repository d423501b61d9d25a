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

/// What the Port B link driver asks of the link option card's driver: the card owns the PHY and
/// the link controller's protocol. The card driver implements it; unit tick only.
class cTobrinLinkCard
{
public:
    virtual bool IsLinkUp() const = 0;
    virtual bool RequestSnakeProtocolChange(eSnakeProtocol protocol) = 0;
    /// The link driver the card's link control tells (SetProtocol, LinkDown); null detaches.
    virtual void SetLinkDriver(cOptionCardLinkDriverInterface* driver) = 0;

protected:
    ~cTobrinLinkCard() = default;
};

/// The Port B socket types the link driver derives from its expanders' cards.
class cInputSocketTypeTable
{
public:
    /// Informs only on a change.
    virtual void SetInputSocketType(UBYTE channel, UBYTE type) = 0;

protected:
    ~cInputSocketTypeTable() = default;
};
