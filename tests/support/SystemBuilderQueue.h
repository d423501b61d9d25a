#pragma once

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
