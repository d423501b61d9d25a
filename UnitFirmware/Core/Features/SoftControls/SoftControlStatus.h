#pragma once

#include "UnitFirmware/Core/Features/SoftControls/UnitSoftControlSetting.h"
#include "VNNet/Core/VNTypes.h"

#include <vector>

class cNetObject;
class cVNNetMessage;

/// The status block and the single-setting messages the unit's soft-control managers share: a
/// version byte, then each setting packed at the running position in the manager's own order.
namespace nSoftControlStatus {

/// Writes the block: version, then the settings in order, the length what they take.
void Write(cVNNetMessage& status, UBYTE version, const std::vector<const cUnitSoftControlSetting*>& order);

/// Reads numbers.size() settings after the version byte, all or none: a block that is empty, of
/// another version or holding a setting the reader refuses is reported and read as nothing
/// ("<what> status refused: <each> <number> does not read", numbers[i] naming setting i).
bool Read(const cVNNetMessage& message, UBYTE version, bool sixtyFourInputs, const char* what, const char* each,
          const std::vector<int>& numbers, std::vector<cUnitSoftControlSetting>& settings);

/// Sends setting as method: to every subscriber (connectionId 0xFFFF) through inform, else to the
/// one new subscriber through reply.
void Send(cNetObject& owner, const cUnitSoftControlSetting& setting, cVNNetMessage& inform, cVNNetMessage& reply,
          UWORD connectionId, UWORD handle, UWORD method);

} // namespace nSoftControlStatus
