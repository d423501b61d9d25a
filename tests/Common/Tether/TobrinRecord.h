#pragma once

// A device status record of an expander link, as the unit's expander status object publishes it.

#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNTypes.h"

namespace vntest {

/// One device record as the unit's expander status object publishes it (32 bytes).
struct sTobrinRecord
{
    bool present = false;
    UBYTE boardId = 255;
    UBYTE updateState = 0;
    bool locked = false, psu1 = false, psu2 = false, linkA = false, linkB = false;
    UBYTE cards[4] = {0, 0, 0, 0};
    bool thru = false, meActive = false;
    UBYTE additional = 0, inputStart = 0, outputStart = 0, productType = 13;

    void Write(UBYTE slot, cVNNetMessage& message) const
    {
        message.SetLength(0);
        message.AppendDataBufferUBYTE(slot);
        for (int i = 0; i < 8; ++i)
            message.AppendDataBufferUBYTE(0xEE); // MAC: not kept
        message.AppendDataBufferUBYTE(present);
        message.AppendDataBufferUBYTE(boardId);
        for (int i = 0; i < 3; ++i)
            message.AppendDataBufferUBYTE(0xEE); // id, link port, assigned id: not kept
        message.AppendDataBufferUBYTE(updateState);
        message.AppendDataBufferUBYTE(locked);
        message.AppendDataBufferUBYTE(psu1);
        message.AppendDataBufferUBYTE(psu2);
        message.AppendDataBufferUBYTE(linkA);
        message.AppendDataBufferUBYTE(linkB);
        message.AppendDataBufferUBYTE(0xEE); // the other two link flags: not kept
        message.AppendDataBufferUBYTE(0xEE);
        for (UBYTE card : cards)
            message.AppendDataBufferUBYTE(card);
        message.AppendDataBufferUBYTE(thru);
        message.AppendDataBufferUBYTE(meActive);
        message.AppendDataBufferUBYTE(additional);
        message.AppendDataBufferUBYTE(inputStart);
        message.AppendDataBufferUBYTE(outputStart);
        message.AppendDataBufferUBYTE(productType);
    }
};

} // namespace vntest
