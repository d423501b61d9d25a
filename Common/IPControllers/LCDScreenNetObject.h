#pragma once

#include "VNNet/Core/NetObject.h"

class cLCDScreenDriverBase;

/// The networked object of one remote-controller LCD ("IP Controller LCD Screen %02d"): decodes
/// the thirteen LCD messages into calls on its driver, keeps no state and never informs anyone.
/// Owned by its driver; Syscall thread.
class cLCDScreenNetObject : public cNetObject
{
public:
    cLCDScreenNetObject(const char* name, cLCDScreenDriverBase& driver);
    ~cLCDScreenNetObject() override;

    /// A message shorter than its fixed bytes is reported and ignored; a text ends at its NUL or
    /// at the end of the payload.
    void EntrypointMessage(cVNNetMessage& message) override;

private:
    void NorthWidget(const cVNNetMessage& message);
    void SouthWidget(const cVNNetMessage& message);
    /// False, reported, when the message holds fewer than bytes.
    bool HasFixedBytes(const cVNNetMessage& message, int bytes) const;

    cLCDScreenDriverBase& mDriver;
};
