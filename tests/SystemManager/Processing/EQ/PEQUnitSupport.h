#pragma once

// One of the unit's parametric EQs in this process, as the offline unit builds it: the EQ block
// "Parametric EQ, Input Channel 01" on a recording DSP and its intermediate, which the editor's
// hub mirrors. Made and deleted under the poll lock, so it also serves with the Syscall thread
// running.

#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/Audio/Blocks/ParametricEQ.h"
#include "UnitFirmware/Core/Audio/Blocks/ParametricEQIntermediate.h"
#include "UnitFirmware/Core/Hardware/FPGAAudioProc.h"
#include "VNNet/Core/PollLock.h"

#include "tests/support/unit/RecordingFDSPDriver.h"

#include <QtCore/QTemporaryDir>

#include <memory>

namespace vntest {

class cPEQUnit
{
public:
    static constexpr const char* kBlockName = "Parametric EQ, Input Channel 01";
    static constexpr const char* kIntermediateName = "Parametric EQ, Input Channel 01 - Intermediate";

    cPEQUnit()
    {
        mStore = std::make_unique<cNonVolatileStorageManager>(mFolder.path() + "/NonVolatileRam", 4096, true, false);
        mBlock = MakeNetObject<cParametricEQDriver>(kBlockName, UBYTE(8), *mStore, 1.0, 1.0 / 96000.0, 96000.0,
                                                    SLONG(0x10000000), UWORD(0x100), &mProc, false, true, false,
                                                    UBYTE(0), UBYTE(0));
        mIntermediate =
            MakeNetObject<cParametricEqIntermediate>(kIntermediateName, UBYTE(8), kBlockName, nullptr, 1.0, true, false,
                                                     96000.0, 1.0 / 96000.0, SLONG(0x10000000));
    }
    ~cPEQUnit()
    {
        cPollLockGuard lock;
        mIntermediate.reset();
        mBlock.reset();
    }
    cPEQUnit(const cPEQUnit&) = delete;
    cPEQUnit& operator=(const cPEQUnit&) = delete;

    /// Band copy as the unit keeps it; under the poll lock, for a running Syscall thread.
    sEqBand Band(UBYTE band) const
    {
        cPollLockGuard lock;
        return mIntermediate->GetBandCopy(band);
    }
    sEqBand BlockBand(UBYTE band) const
    {
        cPollLockGuard lock;
        return mBlock->GetParametricEQ()->GetBand(band);
    }
    cParametricEqIntermediate& Intermediate() { return *mIntermediate; }

private:
    class cMixProc : public cFPGAAudioProc
    {
    public:
        explicit cMixProc(cFDSPDriver* driver)
            : cFPGAAudioProc(driver, FDSP_MIX_PROCESSOR)
        {
        }
    };

    QTemporaryDir mFolder;
    std::unique_ptr<cNonVolatileStorageManager> mStore;
    cRecordingFDSPDriver mDsp;
    cMixProc mProc{&mDsp};
    tNetObjectPtr<cParametricEQDriver> mBlock;
    tNetObjectPtr<cParametricEqIntermediate> mIntermediate;
};

} // namespace vntest
