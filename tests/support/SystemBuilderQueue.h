#pragma once

#include "VNNet/Core/SystemBuilder.h"

#include <cstddef>
#include <mutex>
#include <vector>

/// Reads the system builder's queue: every link command not yet carried out, in order.
class cSystemBuilderTestPeer
{
public:
    explicit cSystemBuilderTestPeer(cSystemBuilder& builder)
        : mBuilder(builder)
    {
    }

    std::vector<sParameterLinkingCommand> Queue() const
    {
        std::lock_guard<std::recursive_mutex> lock(mBuilder.mMutex);
        std::vector<sParameterLinkingCommand> commands;
        for (std::size_t i = 0; i < mBuilder.mQueue.size(); ++i)
            commands.push_back(mBuilder.Command(mBuilder.mQueue.at(i)));
        return commands;
    }

private:
    cSystemBuilder& mBuilder;
};
