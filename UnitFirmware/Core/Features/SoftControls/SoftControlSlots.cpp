#include "UnitFirmware/Core/Features/SoftControls/SoftControlSlotsImpl.h"

template class tSoftControlSlots<cNetObject>;
