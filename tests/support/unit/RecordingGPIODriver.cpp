/*
 * Keeps output writes in a list and scripted inputs in a map, both under one mutex. The two are
 * separate, so a state written with SetGPOState is not read back by GetGPIState.
 */
#include "tests/support/unit/RecordingGPIODriver.h"

namespace vntest {

bool cRecordingGPIODriver::GetGPIState(eHWGPIOIdents ident)
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = mInputs.find(ident);
    return found != mInputs.end() && found->second;
}

void cRecordingGPIODriver::SetGPOState(eHWGPIOIdents ident, bool on)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mWrites.emplace_back(ident, on);
}

void cRecordingGPIODriver::SetInput(eHWGPIOIdents ident, bool on)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mInputs[ident] = on;
}

std::vector<cRecordingGPIODriver::tWrite> cRecordingGPIODriver::Writes() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mWrites;
}

bool cRecordingGPIODriver::Output(eHWGPIOIdents ident) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Searched from the newest write backwards, so the first match is the current state.
    for (auto it = mWrites.rbegin(); it != mWrites.rend(); ++it)
        if (it->first == ident)
            return it->second;
    return false;
}

// Scripted inputs survive; only the writes are dropped.
void cRecordingGPIODriver::Clear()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mWrites.clear();
}

} // namespace vntest
