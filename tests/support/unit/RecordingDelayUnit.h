#pragma once

#include "UnitFirmware/Core/Hardware/FPGADelayUnitBase.h"

#include <ostream>
#include <vector>

namespace vntest {

/// A delay unit that records every line write in order and refuses lines at or above its line
/// count (reporting nothing: the test reads the refusals). Syscall thread, as the real units.
class cRecordingDelayUnit : public cFPGADelayUnitBase
{
public:
    struct sWrite
    {
        UWORD mLine;
        ULONG mSamples;
        bool operator==(const sWrite& other) const { return mLine == other.mLine && mSamples == other.mSamples; }
    };

    explicit cRecordingDelayUnit(UWORD lines = 128)
        : mLines(lines)
    {
    }

    bool WriteDelayAmount(UWORD delayLine, ULONG samples) override
    {
        if (delayLine >= mLines) {
            ++mRefused;
            return false;
        }
        mWrites.push_back({delayLine, samples});
        return true;
    }

    std::vector<sWrite> mWrites;
    int mRefused = 0;

private:
    UWORD mLines;
};

inline void PrintTo(const cRecordingDelayUnit::sWrite& write, std::ostream* os)
{
    *os << "{line " << write.mLine << ", " << write.mSamples << " samples}";
}

} // namespace vntest
