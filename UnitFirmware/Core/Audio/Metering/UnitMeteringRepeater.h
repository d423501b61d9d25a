#pragma once

#include "Common/Metering/MeteringRepeater.h"
#include "UnitFirmware/Core/System/NonVolatileRecord.h"

class cNonVolatileStorageManager;

/// The unit's "Metering Repeater": a metering repeater whose ballistics live in non-volatile
/// cells; it feeds the chromatic meter, the noise compensators and the level-sensing LEDs. Owned by
/// the audio core; Syscall thread only.
class cUnitMeteringRepeater : public cMeteringRepeaterBase
{
public:
    static constexpr const char* kName = "Metering Repeater";
    static constexpr UWORD SENTINEL_BEGINNING = 45395;
    static constexpr UWORD SENTINEL_END = 5825;

    /// Takes its five cells (start sentinel, rise, fall, hold, end sentinel); wrong sentinels load
    /// the defaults.
    cUnitMeteringRepeater(const char* name, const char* pathPrefix, cNonVolatileStorageManager& storage, UBYTE inputs,
                          UBYTE mixes);
    ~cUnitMeteringRepeater() override;

protected:
    void SetBallistics(SWORD rise, SWORD fall, UWORD hold) override;

private:
    cNonVolatileRecord mRecord;
    tNonVolatileCell<SWORD> mRiseCell;
    tNonVolatileCell<SWORD> mFallCell;
    tNonVolatileCell<UWORD> mHoldCell;
};
