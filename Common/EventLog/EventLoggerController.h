#pragma once

#include "Common/Qt/ThreadController.h"

class cBaseEventLogger;

/// Runs the process's one event logger on its own thread at normal priority and publishes
/// it as the process-wide cEventLogger. Made by the entry point on the main thread and
/// deleted there as the very last step; deleting it ends the thread and the logger.
class cEventLoggerController : public cThreadController
{
    Q_OBJECT

public:
    /// Creates the controller with cBaseEventLogger::CreateEventLogger()'s logger and returns
    /// once the logger has finished its start-up on its thread.
    static cEventLoggerController* InitEventLogger();
    /// The same with a given logger (owned from now on).
    static cEventLoggerController* InitEventLogger(cBaseEventLogger* logger);

    cEventLoggerController();
    explicit cEventLoggerController(cBaseEventLogger* logger);
    /// Withdraws the process-wide logger, then ends the thread, which deletes the logger.
    ~cEventLoggerController() override;

private:
    cBaseEventLogger* mLogger; // borrowed: owned by the thread from start to finish
};
