/*
 * Keeps one set of direct-output settings and spreads it to the direct outputs of the input
 * channels through parameter links. A change comes in as a parameter message or in a recalled
 * status; both go through Store, which reports whether the value differed, and only then is it
 * sent on. The constructor fills the cells before it queues the links, so the values synced to the
 * outputs are the stored ones or the defaults.
 */
#include "UnitFirmware/Core/Audio/Blocks/DirectOutputGlobal.h"

#include "UnitFirmware/Core/Audio/Blocks/DirectOutput.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"

namespace {

const eParamPayload kDirectOutputGlobalPayloads[cDirectOutputGlobal::kNumberOfParameters] = {
    eParamPayload::eUByte, eParamPayload::eBool, eParamPayload::eBool, eParamPayload::eBool};

const sBlockStatusLayout kDirectOutputGlobalStatus = {
    cDirectOutputGlobal::DIRECT_OUTPUT_GLOBAL_VERSION1, cDirectOutputGlobal::DIRECT_OUTPUT_GLOBAL_VERSION1,
    cDirectOutputGlobal::kStatusLength, "Version number mismatch", __FILE__};

/// Each setting and the direct output's parameter it reaches, in the order the links are made.
struct sAssignment
{
    // The two numberings differ: control groups are parameter 3 here and 4 at the direct output,
    // mute 2 here and 3 there.
    UWORD mOwn;
    UWORD mDirectOutput;
};
// Follow mute is last because its arrival enables a direct output: with the other settings already
// delivered, the first level written takes them into account.
const sAssignment kAssignments[] = {{cDirectOutputGlobal::kSourcePoint, cDirectOutput::kSourcePoint},
                                    {cDirectOutputGlobal::kFollowFader, cDirectOutput::kFollowFader},
                                    {cDirectOutputGlobal::kFollowControlGroups, cDirectOutput::kFollowAll},
                                    {cDirectOutputGlobal::kFollowMute, cDirectOutput::kFollowMute}};

} // namespace

cDirectOutputGlobal::cDirectOutputGlobal(cNonVolatileStorageManager& storage, UBYTE inputs)
    : cProcessingBlock(kName, kNumberOfParameters, false, kDirectOutputGlobalPayloads, eStatus | eStatusIfNotSafed,
                       &kDirectOutputGlobalStatus, false)
    , mInputs(inputs)
    , mRecord(storage, SENTINEL_BEGINNING, SENTINEL_END)
{
    // The order and widths of the cells are the stored format.
    mSourcePoint = mRecord.Allocate<ULONG>();
    mFollowMute = mRecord.Allocate<UBYTE>();
    mFollowFader = mRecord.Allocate<UBYTE>();
    mFollowControlGroups = mRecord.Allocate<UBYTE>();
    // When no stored record is found, the defaults are the tap point 2 and nothing followed. The
    // sentinels are written after the values they frame.
    if (!mRecord.Close()) {
        mSourcePoint.Set(kDefaultSourcePoint);
        mFollowMute.Set(0);
        mFollowFader.Set(0);
        mFollowControlGroups.Set(0);
        mRecord.WriteSentinels();
    }
    CreateAssignments();
}

cDirectOutputGlobal::~cDirectOutputGlobal()
{
    Unregister();
}

void cDirectOutputGlobal::CreateAssignments()
{
    // Channels count from 1, as in the direct outputs' names. Each gets four links, so 32 inputs
    // make 128; with no inputs none are queued.
    for (int channel = 1; channel <= mInputs; ++channel) {
        const std::string output = nDirectOutputNames::DirectOutput(channel);
        for (const sAssignment& assignment : kAssignments)
            QueueParameterLink(kName, UWORD(PARAMETER_BASE + assignment.mOwn), output.c_str(),
                               UWORD(PARAMETER_BASE + assignment.mDirectOutput), true, false, false);
    }
}

bool cDirectOutputGlobal::Store(UWORD index, UWORD value)
{
    // Read through ParameterValue, so the comparison is made in the form used by messages,
    // whatever the width of the cell.
    UWORD current = 0;
    ParameterValue(index, current);
    if (current == value)
        return false;
    switch (index) {
    case kSourcePoint: mSourcePoint.Set(ULONG(UBYTE(value))); break;
    case kFollowFader: mFollowFader.Set(value != 0 ? 1 : 0); break;
    case kFollowMute: mFollowMute.Set(value != 0 ? 1 : 0); break;
    case kFollowControlGroups: mFollowControlGroups.Set(value != 0 ? 1 : 0); break;
    }
    return true;
}

bool cDirectOutputGlobal::ParameterMessage(const cVNNetMessage& message)
{
    // An equal value is not passed on: every direct output would rewrite the shared tap.
    return Store(ParameterIndex(message.GetMethod()), ParameterPayload(message));
}

bool cDirectOutputGlobal::ParameterValue(UWORD index, UWORD& value) const
{
    switch (index) {
    case kSourcePoint: value = GetSourcePoint(); return true;
    case kFollowFader: value = GetFollowFader() ? 1 : 0; return true;
    case kFollowMute: value = GetFollowMute() ? 1 : 0; return true;
    case kFollowControlGroups: value = GetFollowControlGroups() ? 1 : 0; return true;
    }
    return false;
}

void cDirectOutputGlobal::WriteStatus(cVNNetMessage& reply) const
{
    // Bytes 1 to 4 are in the order of kOrder in ApplyStatus; the two must change together.
    reply.SetDataBufferUBYTE(GetSourcePoint(), 1);
    reply.SetDataBufferUBYTE(GetFollowFader() ? 1 : 0, 2);
    reply.SetDataBufferUBYTE(GetFollowMute() ? 1 : 0, 3);
    reply.SetDataBufferUBYTE(GetFollowControlGroups() ? 1 : 0, 4);
    // Carries nothing: a zero, never what the reused reply held before.
    reply.SetDataBufferUBYTE(0, 5);
}

void cDirectOutputGlobal::ApplyStatus(const cVNNetMessage& status)
{
    static const UWORD kOrder[] = {kSourcePoint, kFollowFader, kFollowMute, kFollowControlGroups};
    for (int i = 0; i < 4; ++i) {
        const UBYTE byte = status.GetDataBufferUBYTE(1 + i);
        // Any nonzero byte becomes 1, the form in which Store compares: a byte of 5 against a
        // setting that is already on counts as equal and is not announced.
        const UWORD value = kOrder[i] == kSourcePoint ? byte : UWORD(byte != 0 ? 1 : 0);
        // No message handler passes the value on here, so a change has to be announced to the
        // linked direct outputs explicitly.
        if (Store(kOrder[i], value))
            InformParameter(kOrder[i], value);
    }
}
