/*
 * Packs a list of settings into one status block, reads such a block back, and sends single
 * settings. Write and Read agree only through the order of the list the caller supplies, since the
 * block carries no slot or kind. Write packs twice, first to measure and then for real.
 */
#include "UnitFirmware/Core/Features/SoftControls/SoftControlStatus.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

namespace nSoftControlStatus {

void Write(cVNNetMessage& status, UBYTE version, const std::vector<const cUnitSoftControlSetting*>& order)
{
    // Strings go as long as they are: the length is what packing takes.
    cVNNetMessage scratch;
    // Starts at 1 for the version byte. Two settings that pack to 10 and 14 bytes give 1 + 10 + 14
    // = 25. The sum must fit a UWORD.
    int length = 1;
    for (const cUnitSoftControlSetting* setting : order) {
        scratch.SetLength(UWORD(setting->GetMessageLength() + 1));
        int position = 0;
        setting->PackMessage(scratch, position);
        length += position;
    }
    status.SetLength(UWORD(length));
    status.SetDataBufferUBYTE(version, 0);
    int position = 1;
    for (const cUnitSoftControlSetting* setting : order)
        setting->PackMessage(status, position);
}

bool Read(const cVNNetMessage& message, UBYTE version, bool sixtyFourInputs, const char* what, const char* each,
          const std::vector<int>& numbers, std::vector<cUnitSoftControlSetting>& settings)
{
    settings.clear();
    if (message.GetLength() < 1) {
        DEBUG_ERR_TRACE("%s status: empty block refused", what);
        return false;
    }
    const UBYTE found = message.GetDataBufferUBYTE(0);
    if (found != version) {
        DEBUG_ERR_TRACE("Version number mismatch, Version  = %d", found);
        return false;
    }
    // Outside input: every setting is read before the caller changes anything.
    int position = 1;
    // FromMessage moves position past each setting, so the next one starts where the last ended.
    // One failure clears those already read.
    for (int number : numbers) {
        cSoftControlSetting setting;
        if (!setting.FromMessage(message, position, sixtyFourInputs)) {
            DEBUG_ERR_TRACE("%s status refused: %s %d does not read", what, each, number);
            settings.clear();
            return false;
        }
        settings.push_back(cUnitSoftControlSetting(setting));
    }
    return true;
}

void Send(cNetObject& owner, const cUnitSoftControlSetting& setting, cVNNetMessage& inform, cVNNetMessage& reply,
          UWORD connectionId, UWORD handle, UWORD method)
{
    // 0xFFFF stands for all subscribers. Separate messages keep a broadcast from overwriting the
    // reply, and the reverse.
    cVNNetMessage& out = connectionId == 0xFFFF ? inform : reply;
    setting.SetLengthAndPackMessage(out);
    out.SetConnectionId(connectionId);
    out.SetDestination(handle);
    out.SetSource(owner.GetHandle());
    out.SetMethod(method);
    if (connectionId == 0xFFFF)
        owner.InformOtherObjects(out);
    else
        SyscallSendMessage(out);
}

} // namespace nSoftControlStatus
