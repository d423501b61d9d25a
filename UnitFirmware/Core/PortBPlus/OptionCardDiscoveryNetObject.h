#pragma once

#include "VNNet/Core/NetObject.h"

/// "Option Card Discovery": publishes the id of the card in Port B (parameter 4096, one byte),
/// which the editor follows to learn what is fitted. Made by the Port B manager; Syscall thread.
class cOptionCardDiscoveryNetObject : public cNetObject
{
public:
    static constexpr const char* kName = "Option Card Discovery";
    static constexpr UWORD kCardIdMethod = 4096;

    cOptionCardDiscoveryNetObject(const char* name, UBYTE cardId);
    ~cOptionCardDiscoveryNetObject() override;

    /// A write of the card id is refused and nobody is told.
    void EntrypointMessage(cVNNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    UBYTE GetCardId() const { return mCardId; }

private:
    UBYTE mCardId;
};
