#pragma once

#include "VNNet/Core/PollLock.h"

#include "tests/UnitFirmware/Core/Audio/Blocks/BlockTestBench.h"

#include <ostream>
#include <vector>

namespace vntest {

/// Who a message comes from or goes to: 'L' the left block, 'R' the right block, 'E' the
/// editor, 'O' the other client.
struct sIntermediateStep
{
    char from;
    UWORD method;
    tBytes payload;
};
struct sIntermediateSent
{
    char to;
    UWORD method;
    tBytes payload;

    bool operator==(const sIntermediateSent& other) const
    {
        return to == other.to && method == other.method && payload == other.payload;
    }
    friend void PrintTo(const sIntermediateSent& sent, std::ostream* os)
    {
        *os << sent.to << " 0x" << std::hex << sent.method << std::dec << " [";
        for (UBYTE byte : sent.payload)
            *os << " " << int(byte);
        *os << " ]";
    }
};

/// One case of a table: the steps sent in turn, and what the intermediate sends for the last.
struct sIntermediateCase
{
    const char* name;
    std::vector<sIntermediateStep> steps;
    std::vector<sIntermediateSent> sent;

    friend void PrintTo(const sIntermediateCase& c, std::ostream* os) { *os << c.name; }
};

/// A sync-up and the payloads of the answers it gets.
struct sIntermediateSync
{
    UWORD method;
    std::vector<tBytes> answers;
};

/// An intermediate between two recording stand-ins for its blocks ("Left Block" and "Right
/// Block", a stereo pair) and two clients subscribed to each of its parameters ("Editor", which
/// sends, and "Other Client"): what the intermediate sends is seen byte for byte, in order and
/// named by its receiver, as its peers see it.
class cIntermediateBench : public cBlockTestBench
{
protected:
    /// The intermediate under test, linked to "Left Block" and "Right Block".
    virtual tNetObjectPtr<cNetObject> Make() = 0;

    void SetUp() override
    {
        cBlockTestBench::SetUp();
        Attach(Make());
    }
    void TearDown() override { mIntermediate.reset(); }

    /// Takes the intermediate, lets its links settle and subscribes both clients to each of its
    /// parameters.
    void Attach(tNetObjectPtr<cNetObject> intermediate)
    {
        mIntermediate = std::move(intermediate);
        Deliver();
        for (UWORD index = 0; index < mIntermediate->GetNumberOfParameters(); ++index) {
            Subscribe(*mIntermediate, mEditor, UWORD(PARAMETER_BASE + index));
            Subscribe(*mIntermediate, mOther, UWORD(PARAMETER_BASE + index));
        }
    }

    /// Sends the steps in turn and returns what the intermediate sent for the last one.
    std::vector<sIntermediateSent> Run(const std::vector<sIntermediateStep>& steps)
    {
        std::vector<sIntermediateSent> sent;
        for (size_t i = 0; i < steps.size(); ++i) {
            cSendRecorder recorder;
            Send(*mIntermediate, steps[i].method, steps[i].payload, Peer(steps[i].from));
            if (i + 1 < steps.size())
                continue;
            for (const sSeenMessage& seen : recorder.Messages())
                if (seen.source == mIntermediate->GetHandle())
                    sent.push_back({Name(seen.destination), seen.method, seen.payload});
        }
        return sent;
    }

    /// What the intermediate answers a client that syncs to method: each message's payload.
    std::vector<tBytes> SyncUp(UWORD method)
    {
        cRecordingNetObject client("Syncing Client", 64);
        Subscribe(*mIntermediate, client, method, true);
        return Values(client, method);
    }
    void ExpectSyncUps(const std::vector<sIntermediateSync>& syncs)
    {
        for (const sIntermediateSync& sync : syncs)
            EXPECT_EQ(SyncUp(sync.method), sync.answers) << std::hex << sync.method;
    }

    const cNetObject& Peer(char who) const
    {
        switch (who) {
        case 'L': return mLeft;
        case 'R': return mRight;
        case 'O': return mOther;
        default: return mEditor;
        }
    }
    char Name(UWORD handle) const
    {
        for (char who : {'L', 'R', 'E', 'O'})
            if (Peer(who).GetHandle() == handle)
                return who;
        return '?';
    }

    cRecordingNetObject mLeft{"Left Block", 64};
    cRecordingNetObject mRight{"Right Block", 64};
    tNetObjectPtr<cNetObject> mIntermediate;
};

inline tBytes Join(std::initializer_list<tBytes> parts)
{
    tBytes bytes;
    for (const tBytes& part : parts)
        bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

} // namespace vntest
