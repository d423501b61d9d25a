#pragma once

#include <memory>

class cFDSPDriver;
class cFPGAMixProc;

/// Holds the unit's mix-processor map. The hardware has room for two mix processors, but this
/// unit has one and both getters return it. Owned by the audio core; unit thread.
class cFPGAMixProcManager
{
public:
    /// Builds the one mix processor (which loads and initialises it) over driver.
    explicit cFPGAMixProcManager(cFDSPDriver* driver);
    ~cFPGAMixProcManager();
    cFPGAMixProcManager(const cFPGAMixProcManager&) = delete;
    cFPGAMixProcManager& operator=(const cFPGAMixProcManager&) = delete;

    cFPGAMixProc* GetFPGAMixProc1() const { return mMixProcs[0].get(); }
    cFPGAMixProc* GetFPGAMixProc2() const { return mMixProcs[0].get(); }

private:
    std::unique_ptr<cFPGAMixProc> mMixProcs[2]; // the second stays empty
};
