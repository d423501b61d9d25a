/*
 * Sets five outputs to their start levels through the derived driver's SetGPOState.
 */
#include "UnitFirmware/Core/Hardware/HWGPIODriverBase.h"

cHWGPIODriverBase::~cHWGPIODriverBase() = default;

void cHWGPIODriverBase::SetupGPODefaultStates()
{
    SetGPOState(HW_GPIO_1, false);
    SetGPOState(HW_GPIO_0, false);
    SetGPOState(HW_GPIO_2, true);
    SetGPOState(HW_GPIO_4, true);
    SetGPOState(HW_GPIO_3, true);
}
