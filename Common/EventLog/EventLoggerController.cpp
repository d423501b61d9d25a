#include "Common/EventLog/EventLoggerController.h"

#include "Common/EventLog/BaseEventLogger.h"

cEventLoggerController* cEventLoggerController::InitEventLogger()
{
    return InitEventLogger(cBaseEventLogger::CreateEventLogger());
}

cEventLoggerController* cEventLoggerController::InitEventLogger(cBaseEventLogger* logger)
{
    auto* controller = new cEventLoggerController(logger);
    logger->WaitForInitComplete();
    return controller;
}

cEventLoggerController::cEventLoggerController()
    : cEventLoggerController(cBaseEventLogger::CreateEventLogger())
{
}

cEventLoggerController::cEventLoggerController(cBaseEventLogger* logger)
    : cThreadController(QThread::NormalPriority)
    , mLogger(logger)
{
    RegisterTraceEventMetaTypes();
    cEventLogger::SetInstance(logger);
    // Connected before the worker's deletion, so it runs first as the thread finishes.
    connect(&mThread, &QThread::finished, logger, &cBaseEventLogger::AcceptPendingReports, Qt::DirectConnection);
    SetThreadWorkerAndStartThread(logger);
}

cEventLoggerController::~cEventLoggerController()
{
    // From here on reports get the "not created yet" warning instead of reaching a logger
    // that is about to be deleted.
    if (cEventLogger::InstanceOrNull() == mLogger)
        cEventLogger::SetInstance(nullptr);
    if (mLogger)
        mLogger->HandOverForShutDown();
}
