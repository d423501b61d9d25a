#pragma once

#include "QtGUIComponents/VNNetDrivers/ExternalControllerManagerBase.h"

#include "tests/support/SystemBuilderQueue.h"

namespace vntest {

/// The least concrete manager: its controller is the object "Test Controller", which nobody
/// builds; nothing dispatches the builder's queue in these tests, so the links stay queued.
class cTestExternalControllerManager : public cExternalControllerManagerBase
{
public:
    static constexpr const char* kControllerName = "Test Controller";
    const char* GetControllerObjectName() override { return kControllerName; }
};

} // namespace vntest
