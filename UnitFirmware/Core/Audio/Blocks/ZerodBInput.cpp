#include "UnitFirmware/Core/Audio/Blocks/ZerodBInput.h"

#include "VNNet/Core/VNNetMessage.h"

namespace {

const eParamPayload kZerodBInputPayloads[cZerodBInput::kNumberOfParameters] = {
    eParamPayload::eUWord, eParamPayload::eUByte, eParamPayload::eUByte, eParamPayload::eUWord, eParamPayload::eUWord};

// Gain +20 dB, phantom power off, pad on, 0 dB, 0.
const UWORD kFixedValues[cZerodBInput::kNumberOfParameters] = {0x9400, 0, 1, 0x8000, 0};

} // namespace

cZerodBInput::cZerodBInput(const char* name)
    : cProcessingBlock(name, kNumberOfParameters, false, kZerodBInputPayloads, eNoStoreMessages, nullptr, false)
{
}

cZerodBInput::~cZerodBInput()
{
    Unregister();
}

UWORD cZerodBInput::FixedValue(UWORD index)
{
    return index < kNumberOfParameters ? kFixedValues[index] : 0;
}

bool cZerodBInput::ParameterMessage(const cVNNetMessage&)
{
    // Nothing is stored or passed on: another value than the fixed one is answered with the
    // fixed one to every subscriber, the writer too, by the block shape.
    return false;
}

bool cZerodBInput::ParameterValue(UWORD index, UWORD& value) const
{
    value = FixedValue(index);
    return index < kNumberOfParameters;
}

void cZerodBInput::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    if (IsParameterMethod(sourceMethod) && ParameterIndex(sourceMethod) < kNumberOfParameters)
        SendParameterValue(connectionId, handle, destinationMethod, ParameterIndex(sourceMethod),
                           kFixedValues[ParameterIndex(sourceMethod)]);
}
