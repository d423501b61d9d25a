#include "VNNet/QT/LinkTableInterface.h"

#include <atomic>

namespace {

// Atomic so that connection threads read a whole pointer.
std::atomic<cLinkTableInterface*> gLinkTable{nullptr};

} // namespace

void SetLinkTableInterface(cLinkTableInterface* table)
{
    gLinkTable.store(table);
}

cLinkTableInterface* GetLinkTableInterface()
{
    return gLinkTable.load(std::memory_order_acquire);
}
