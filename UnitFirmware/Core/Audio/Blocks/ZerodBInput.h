#pragma once

#include "UnitFirmware/Core/Audio/Blocks/ProcessingBlock.h"

/// "Zero dB Mic-Pre": a constant source that the channel mapper links to a mic-pre input patched
/// as an insert return, so that the input runs at fixed settings (gain +20 dB, phantom power off,
/// pad on). It answers its fixed values to whatever is linked to it, and pushes them back to every
/// subscriber, the writer included, when anyone writes another value. No state, no cells, no
/// status. One per unit, owned by the object factory; Syscall thread only.
class cZerodBInput : public cProcessingBlock
{
public:
    enum : UWORD
    {
        kNumberOfParameters = 5
    };
    static constexpr const char* kName = "Zero dB Mic-Pre";

    explicit cZerodBInput(const char* name = kName);
    ~cZerodBInput() override;

    /// The fixed value of parameter index (0 beyond the last).
    static UWORD FixedValue(UWORD index);

    /// Answers the five parameters; any other sync-up is neither answered nor reported.
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

protected:
    bool ParameterMessage(const cVNNetMessage& message) override;
    bool ParameterValue(UWORD index, UWORD& value) const override;
};
