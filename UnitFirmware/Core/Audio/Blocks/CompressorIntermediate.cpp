#include "UnitFirmware/Core/Audio/Blocks/CompressorIntermediate.h"

#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"

namespace {

using L = sCompressorLayout;

UWORD Method(UWORD index)
{
    return UWORD(PARAMETER_BASE + index);
}

/// The compressor's own settings in link order: the model first.
std::vector<UWORD> OwnSettings()
{
    std::vector<UWORD> settings = {L::kCompressType, L::kThreshold, L::kKnee,       L::kRatio,
                                   L::kAttack,       L::kRelease,   L::kMakeupGain, L::kEnable};
    for (UWORD index = L::kAttackState; index <= L::kParallel; ++index)
        settings.push_back(index);
    return settings;
}

/// The copies of the compressor's own settings: stored as received and always passed on; all 0
/// but the model, manual RMS.
std::vector<sIntermediateParameter> OwnParameters()
{
    std::vector<sIntermediateParameter> parameters;
    for (UWORD index : OwnSettings()) {
        const UWORD initial = index == L::kCompressType ? UWORD(COMPRESS_TYPE_MANUAL_RMS) : UWORD(0);
        parameters.push_back({Method(index), L::Payload(index), initial});
    }
    return parameters;
}

} // namespace

cCompressorIntermediate::cCompressorIntermediate(const char* name, const char* src, const char* src2)
    : cKeyFilterIntermediate(name, kNumberOfParameters, OwnParameters(), kSideChainBypassed, kSideChainBands,
                             eParamPayload::eGain, true)
{
    CreateAssignments(src, src2);
}

void cCompressorIntermediate::CreateAssignments(const char* src, const char* src2, bool remove)
{
    const char* own = GetName();
    if (!own || !src)
        return;
    const std::vector<UWORD> settings = OwnSettings();
    // 1: the right compressor follows the intermediate.
    if (src2 && *src2)
        for (UWORD index : settings)
            QueueParameterLink(own, Method(index), src2, Method(index), false, false, remove);
    // 2: the left compressor and the intermediate follow each other; the makeup range only flows
    // from the compressor.
    for (UWORD index : settings) {
        QueueParameterLink(src, Method(index), own, Method(index), true, true, remove);
        if (index == kRelease)
            QueueParameterLink(src, Method(kMakeupGainRange), own, Method(kMakeupGainRange), true, false, remove);
    }
    // 3 to 5: the key filter's records to the right compressor, its single settings to the left
    // one, and the left one's records back.
    QueueKeyFilterLinks(src, src2, remove);
}

bool cCompressorIntermediate::OtherMessage(cVNNetMessage& message)
{
    if (message.GetMethod() == Method(kMakeupGainRange)) {
        InformOtherObjects(message);
        return true;
    }
    return cKeyFilterIntermediate::OtherMessage(message);
}

bool cCompressorIntermediate::SyncUpOther(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    if (sourceMethod != Method(kMakeupGainRange))
        return false;
    cVNNetMessage& reply = SyncUpReply(connectionId, handle, destinationMethod);
    nCompressorModels::WriteMakeupGainRange(reply, GetCopy(Method(kCompressType)));
    SyscallSendMessage(reply);
    return true;
}
