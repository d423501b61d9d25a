#pragma once

#include "UnitFirmware/Core/Hardware/HWGPIODriverBase.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace vntest {

/// A GPIO driver that records every output write in order and reads scripted inputs. Any thread.
class cRecordingGPIODriver : public cHWGPIODriverBase
{
public:
    using tWrite = std::pair<eHWGPIOIdents, bool>;

    bool GetGPIState(eHWGPIOIdents ident) override;
    void SetGPOState(eHWGPIOIdents ident, bool on) override;

    /// What GetGPIState reads for ident (false until set).
    void SetInput(eHWGPIOIdents ident, bool on);
    std::vector<tWrite> Writes() const;
    /// The last state written to ident; false if never written.
    bool Output(eHWGPIOIdents ident) const;
    void Clear();

private:
    mutable std::mutex mMutex;
    std::vector<tWrite> mWrites;
    std::map<eHWGPIOIdents, bool> mInputs;
};

} // namespace vntest
