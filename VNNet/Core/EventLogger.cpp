#include "VNNet/Core/EventLogger.h"

#include <QtCore/QtGlobal>

#include <atomic>

namespace {
// Read without a lock by every trace; atomic so the hand-over at start-up is well defined.
std::atomic<cEventLogger*> gEventLogger{nullptr};
} // namespace

cEventLogger::~cEventLogger() = default;

cEventLogger* cEventLogger::Instance()
{
    cEventLogger* logger = gEventLogger.load(std::memory_order_acquire);
    if (!logger)
        qDebug("Event Logger has not been created yet!");
    return logger;
}

cEventLogger* cEventLogger::InstanceOrNull()
{
    return gEventLogger.load(std::memory_order_acquire);
}

void cEventLogger::SetInstance(cEventLogger* logger)
{
    gEventLogger.store(logger, std::memory_order_release);
}
