// "Mixer": its parameter messages and the answers to new subscribers.

#include "UnitFirmware/Core/Audio/Mixer/Mixer.h"

#include "AES-Standards/Convert.h"
#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "UnitFirmware/Core/Audio/Mixer/MixerInterfaces.h"
#include "VNNet/Controls/AudioDriver.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"

namespace {

// Half-open: base + count itself is outside. The sum is computed as int, so a range ending at
// 0x10000 does not wrap to 0.
bool InRange(UWORD method, UWORD base, UWORD count)
{
    return method >= base && method < base + count;
}

} // namespace

// Store messages are offered first. The three ranges of totals are results of the mixer's own
// calculation, so writes to them go to the base class, as do writes to the assignment summary.
void cMixer::EntrypointMessage(cVNNetMessage& message)
{
    if (TakeStoreMessage(message))
        return;
    const UWORD method = message.GetMethod();
    if (method < kAppliedGain || method >= kMatrixAssignSummary || InRange(method, kTotalMatrixGain, 0x1000) ||
        InRange(method, kTotalInputGain, kMaxChannels) || InRange(method, kTotalOutputGain, kMaxChannels)) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    HandleParameter(message);
}

// Decodes the method number into channels and a payload length, rejects what does not fit, applies
// the value, then passes the message on and sends MIDI. The range tests rely on the order of the
// method blocks: each branch assumes that the lower ones have been ruled out.
void cMixer::HandleParameter(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    // Which channels the method addresses, and how long its payload must be.
    int input = -1, zone = -1, group = -1;
    UWORD length = 2;
    if (method < kInputGain) {
        // Each matrix block has 64 x 64 methods, input first. Offset 0x1083 lies in block 1, the
        // crosspoint gain; the remaining 0x83 is 131, so input 2, zone 3.
        const int x = (method - kAppliedGain) % 0x1000;
        input = x / kMaxChannels;
        zone = x % kMaxChannels;
        // Twice the block size, to cover the mute block and the on block that follows it, both
        // with one-byte payloads.
        if (InRange(method, kMatrixMute, 0x2000))
            length = 1;
    } else if (method < kOutputGain) {
        input = (method - kInputGain) % kMaxChannels;
        if (InRange(method, kInputMute, kMaxChannels))
            length = 1;
    } else if (method < kGroupGain) {
        zone = (method - kOutputGain) % kMaxChannels;
        if (InRange(method, kOutputPolarity, kMaxChannels) || InRange(method, kOutputMute, kMaxChannels))
            length = 1;
    } else if (method < kInputGroupAssign) {
        group = (method - kGroupGain) % kGroups;
        if (InRange(method, kGroupMute, kGroups))
            length = 1;
    } else if (method < kOutputGroupAssign) {
        // Here the group runs fastest: offset 2 * kGroups + 1 is input 2, group 1.
        input = (method - kInputGroupAssign) / kGroups;
        group = (method - kInputGroupAssign) % kGroups;
        length = 1;
    } else if (method < kMatrixGroupAssign) {
        zone = (method - kOutputGroupAssign) / kGroups;
        group = (method - kOutputGroupAssign) % kGroups;
        length = 1;
    } else {
        const int x = method - kMatrixGroupAssign;
        input = x / kMaxChannels;
        zone = x % kMaxChannels;
        // One byte per group, so a single message carries the whole assignment of a crosspoint.
        length = kGroups;
    }
    // The methods are numbered for 64 x 64 on every size: a channel this unit lacks has no cell.
    if ((input >= 0 && !ValidInput(input)) || (zone >= 0 && !ValidZone(zone))) {
        DEBUG_ERR_TRACE("Mixer method 0x%04X addresses input %d, zone %d beyond %d x %d", unsigned(method), input, zone,
                        int(mNumberOfInputs), int(mNumberOfMixes));
        return;
    }
    // The reads below, up to flags[kGroups - 1], depend on this check.
    if (!ControlPayloadHasLength(message, length, NameText()))
        return;
    // An index the method does not address is -1 and becomes 255 here; the branches below use only
    // those their own range has set.
    const UBYTE i = UBYTE(input), z = UBYTE(zone), g = UBYTE(group);
    const UWORD word = length == 2 ? message.GetDataBufferUWORD(0) : 0;
    const bool flag = message.GetDataBufferUBYTE(0) != 0;
    // On a stereo pair the left channel stands for both, so most crosspoint writes aimed at a
    // right channel are not applied. Both indices are tested first to keep the 255 of an unused
    // one away from the stereo queries.
    const bool matrixRight = input >= 0 && zone >= 0 && (IsInputRight(i) || IsZoneRight(z));
    bool applied = true;

    if (InRange(method, kAppliedGain, 0x1000)) {
        // Sets the applied gain directly and, unlike the other crosspoint gain below, also for a
        // right channel.
        SetRawGainAndInform(i, z, UWORDToGain(word));
    } else if (InRange(method, kMatrixGain, 0x1000)) {
        applied = !matrixRight && SetMatrixGain(i, z, word);
    } else if (InRange(method, kMatrixXFade, 0x1000)) {
        if ((applied = !matrixRight)) {
            UBYTE targets[4][2];
            // Fills in up to four {input, zone} pairs, the crosspoints that must stay equal
            // because of stereo linking; n says how many are valid.
            const int n = MatrixTargets(i, z, targets);
            for (int k = 0; k < n; ++k)
                mInputs[targets[k][0]]->mXpointGain[targets[k][1]].mXFadeTime = word;
        }
    } else if (InRange(method, kMatrixMute, 0x1000)) {
        applied = !matrixRight && SetMatrixMute(i, z, flag);
    } else if (InRange(method, kMatrixOn, 0x1000)) {
        if ((applied = !matrixRight)) {
            UBYTE targets[4][2];
            const int n = MatrixTargets(i, z, targets);
            for (int k = 0; k < n; ++k) {
                mInputs[targets[k][0]]->mXpointOn[targets[k][1]] = flag ? 1 : 0;
                // The on state affects the audible gain, so each target is recalculated; the
                // crossfade time above is only stored.
                CalculateAndSetGains(targets[k][0], targets[k][1]);
            }
        }
    } else if (InRange(method, kInputGain, kMaxChannels)) {
        applied = SetInputGain(i, word);
    } else if (InRange(method, kInputXFade, kMaxChannels)) {
        mInputs[i]->mGain.mXFadeTime = word;
        // The right input takes the same time, so that both sides of a pair fade together.
        if (i % 2 == 0 && IsInputLeftOfStereo(i))
            mInputs[i + 1]->mGain.mXFadeTime = word;
    } else if (InRange(method, kInputMute, kMaxChannels)) {
        applied = !IsInputRight(i) && SetInputMute(i, flag);
    } else if (InRange(method, kOutputGain, kMaxChannels)) {
        // Outputs at or above the number of zones are mixes without a zone of their own, so the
        // stereo question is asked only below it. They still take gain and polarity.
        applied = !(z < mConfiguration.GetNumberOfZones() && IsZoneRight(z)) && SetOutputGain(z, word);
    } else if (InRange(method, kOutputPolarity, kMaxChannels)) {
        applied = !(z < mConfiguration.GetNumberOfZones() && IsZoneRight(z)) && SetOutputPolarity(z, flag);
    } else if (InRange(method, kOutputXFade, kMaxChannels)) {
        if ((applied = !IsZoneRight(z))) {
            mOutputs[z]->mGain.mXFadeTime = word;
            if (IsZoneLeftOfStereo(z))
                mOutputs[z + 1]->mGain.mXFadeTime = word;
        }
    } else if (InRange(method, kOutputMute, kMaxChannels)) {
        applied = !IsZoneRight(z) && SetOutputMute(z, flag);
    } else if (InRange(method, kOutputBalance, kMaxChannels)) {
        // Only the low byte of the word counts: 0x0140 sets 0x40.
        SetOutputBalance(z, UBYTE(word & 0xFF));
        SetMixGain(z);
        // The neighbour's output coefficient is written again too; the last mix has none.
        if (ValidZone(z + 1))
            SetMixGain(UBYTE(z + 1));
    } else if (InRange(method, kGroupGain, kGroups)) {
        SetGroupGain(g, word);
    } else if (InRange(method, kGroupXFade, kGroups)) {
        mGroupGains[g]->mXFadeTime = word;
    } else if (InRange(method, kGroupMute, kGroups)) {
        SetGroupMute(g, flag);
    } else if (method < kOutputGroupAssign) {
        // Only the group assignments are left at this point: the other blocks are handled above,
        // and the totals never leave EntrypointMessage.
        applied = SetInputGroupAssign(g, i, flag);
    } else if (method < kMatrixGroupAssign) {
        applied = SetOutputGroupAssign(g, z, flag);
    } else {
        UBYTE targets[4][2];
        const int n = MatrixTargets(i, z, targets);
        const UBYTE* flags = message.GetDataBuffer();
        bool changed = false;
        for (int bit = 0; bit < kGroups; ++bit) {
            const UBYTE value = flags[bit] ? 1 : 0;
            // Compared with the addressed crosspoint only; a group that already matches there is
            // not written to the linked ones either.
            if (mInputs[i]->mXpointGroupAssign[z][bit] == value)
                continue;
            changed = true;
            for (int k = 0; k < n; ++k)
                mInputs[targets[k][0]]->mXpointGroupAssign[targets[k][1]][bit] = value;
        }
        // Recalculated once after all groups are in place, so no gain is set from a half-updated
        // assignment, and an unchanged one costs nothing.
        if (changed)
            for (int k = 0; k < n; ++k) {
                CalculateTotalMatrixMainGain(targets[k][0], targets[k][1]);
                CalculateAndSetGains(targets[k][0], targets[k][1]);
            }
    }
    // Reached also when applied is false; that flag only holds back MIDI. Messages with a missing
    // channel or a wrong length have returned before.
    InformOtherObjects(message);

    if (!mMIDIManager)
        return;
    // Only gains and mutes have a MIDI counterpart; crossfade times, on states, polarity, balance
    // and assignments send nothing. An output gain goes out only for a real zone, not for a mix
    // above the number of zones.
    if (InRange(method, kMatrixGain, 0x1000) && applied)
        mMIDIManager->SendInputSendGain(i, z, word);
    else if (InRange(method, kMatrixMute, 0x1000) && applied)
        mMIDIManager->SendInputSendMute(i, z, flag);
    else if (InRange(method, kInputGain, kMaxChannels))
        mMIDIManager->SendInputMainGain(i, word);
    else if (InRange(method, kInputMute, kMaxChannels) && applied)
        mMIDIManager->SendInputMute(i, flag);
    else if (InRange(method, kOutputGain, kMaxChannels) && applied && z < mConfiguration.GetNumberOfZones())
        mMIDIManager->SendZoneMainGain(z, word);
    else if (InRange(method, kOutputMute, kMaxChannels) && applied)
        mMIDIManager->SendZoneMute(z, flag);
    else if (InRange(method, kGroupGain, kGroups))
        mMIDIManager->SendGroupGain(g, word);
    else if (InRange(method, kGroupMute, kGroups))
        mMIDIManager->SendGroupMute(g, flag);
}

// ---- New subscribers ----

bool cMixer::WriteValue(cVNNetMessage& message, UWORD method) const
{
    // The reply message is reused and values are appended, so the old payload must go first. A
    // false return leaves the message empty.
    message.SetLength(0);
    auto gain = [&message](SWORD value) { message.AppendDataBufferUWORD(GainToUWORD(value)); };
    // Sends 0 or 1 whatever non-zero value is stored.
    auto byte = [&message](UBYTE value) { message.AppendDataBufferUBYTE(value ? 1 : 0); };
    if (method < kInputGain) {
        const int x = (method - kAppliedGain) % 0x1000;
        const int i = x / kMaxChannels, z = x % kMaxChannels;
        if (!ValidInput(i) || !ValidZone(z))
            return false;
        const sInputAttributes& input = *mInputs[i];
        // The quotient selects the parameter and the remainder, taken above, the crosspoint. The
        // case order must follow the order of the method blocks.
        switch ((method - kAppliedGain) / 0x1000) {
        case 0: gain(mAppliedGain[i][z]); break;
        case 1: gain(input.mXpointGain[z].mCurrentGain); break;
        case 2: message.AppendDataBufferUWORD(input.mXpointGain[z].mXFadeTime); break;
        case 3: byte(input.mXpointMute[z]); break;
        case 4: byte(input.mXpointOn[z]); break;
        // The totals, which can be read here although EntrypointMessage does not let them be
        // written.
        default: gain(mTotalMatrixGain[i][z]); break;
        }
        return true;
    }
    if (method < kOutputGain) {
        const int i = (method - kInputGain) % kMaxChannels;
        if (!ValidInput(i))
            return false;
        switch ((method - kInputGain) / kMaxChannels) {
        case 0: gain(mInputs[i]->mGain.mCurrentGain); break;
        case 1: message.AppendDataBufferUWORD(mInputs[i]->mGain.mXFadeTime); break;
        case 2: byte(mInputs[i]->mMute); break;
        default: gain(mTotalInputGain[i]); break;
        }
        return true;
    }
    if (method < kGroupGain) {
        const int z = (method - kOutputGain) % kMaxChannels;
        if (!ValidZone(z))
            return false;
        const sOutputAttributes& output = *mOutputs[z];
        // Offset 130 gives case 2 and output 2: the crossfade time of the third output.
        switch ((method - kOutputGain) / kMaxChannels) {
        case 0: gain(output.mGain.mCurrentGain); break;
        case 1: byte(output.mPolarity); break;
        case 2: message.AppendDataBufferUWORD(output.mGain.mXFadeTime); break;
        case 3: byte(output.mMute); break;
        case 4: gain(mTotalOutputGain[z]); break;
        default: message.AppendDataBufferUWORD(output.mBalance); break;
        }
        return true;
    }
    if (method < kInputGroupAssign) {
        // Needs no validity check, as the remainder is always below kGroups and groups do not
        // depend on the unit's size.
        const int g = (method - kGroupGain) % kGroups;
        switch ((method - kGroupGain) / kGroups) {
        case 0: gain(mGroupGains[g]->mCurrentGain); break;
        case 1: message.AppendDataBufferUWORD(mGroupGains[g]->mXFadeTime); break;
        default: byte(*mGroupMutes[g]); break;
        }
        return true;
    }
    if (method < kOutputGroupAssign) {
        const int i = (method - kInputGroupAssign) / kGroups;
        if (!ValidInput(i))
            return false;
        byte(mInputs[i]->mGroupAssign[(method - kInputGroupAssign) % kGroups]);
        return true;
    }
    if (method < kMatrixGroupAssign) {
        const int z = (method - kOutputGroupAssign) / kGroups;
        if (!ValidZone(z))
            return false;
        byte(mOutputs[z]->mGroupAssign[(method - kOutputGroupAssign) % kGroups]);
        return true;
    }
    if (method < kMatrixAssignSummary) {
        const int x = method - kMatrixGroupAssign;
        if (!ValidInput(x / kMaxChannels) || !ValidZone(x % kMaxChannels))
            return false;
        // The same form as a write of this method, so a subscriber can send it back unchanged.
        message.AppendDataBufferUBYTES(mInputs[x / kMaxChannels]->mXpointGroupAssign[x % kMaxChannels], kGroups);
        return true;
    }
    // The summary: runs of crosspoints sharing one group mask.
    const int last = mNumberOfInputs * kMaxChannels - 1;
    // Walks the crosspoints in method order, 64 per input even when the unit has fewer mixes. Each
    // run adds five bytes, its length and the mask. A length fits one byte, so 8 inputs, 512
    // crosspoints, take at least three runs even with a single mask. The loop ends only because
    // each run is at least 1.
    for (int x = 0; x <= last;) {
        UBYTE mask[4];
        const UBYTE run = GetMatrixAssignRun(x, mask);
        message.AppendDataBufferUBYTE(run);
        message.AppendDataBufferUBYTES(mask, 4);
        x += run;
    }
    return true;
}

void cMixer::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    // The upper limit includes the summary, which can be subscribed to but not written.
    if (sourceMethod < kAppliedGain || sourceMethod > kMatrixAssignSummary) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    // For a channel this unit lacks no reply is sent at all, so the subscriber does not mistake an
    // empty payload for a value.
    if (!WriteValue(mReplyMessage, sourceMethod)) {
        DEBUG_ERR_TRACE("Mixer parameter 0x%04X is beyond this unit's %d x %d", unsigned(sourceMethod),
                        int(mNumberOfInputs), int(mNumberOfMixes));
        return;
    }
    SendNewObjectReply(connectionId, handle, destinationMethod);
}
