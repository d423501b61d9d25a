#pragma once

#include "QtGUIComponents/VNNetDrivers/ExternalControllerManagerBase.h"

#include "VNNet/Core/SystemBuilder.h"

#include <mutex>
#include <vector>

/// Reads the system builder's queue: every link command not yet carried out, in order.
class cSystemBuilderTestPeer
{
public:
    explicit cSystemBuilderTestPeer(cSystemBuilder& builder) : mBuilder(builder) {}

    std::vector<sParameterLinkingCommand> Queue() const
    {
        std::lock_guard<std::recursive_mutex> lock(mBuilder.mMutex);
        std::vector<sParameterLinkingCommand> commands;
        for (const auto& node : mBuilder.mQueue)
            commands.push_back(node.mCommand);
        return commands;
    }

private:
    cSystemBuilder& mBuilder;
};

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
