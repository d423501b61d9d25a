/*
 * Simulates a link controller and the expanders behind it on top of a cRecordingSPIMaster. Write
 * transactions reach HandleFrame through the observer, where each scripted expander may change
 * state and queue a message through Reply. Later polls and reads go to Respond, which announces
 * and hands out the queued messages in order. The controller's mutex guards the expanders, queue
 * and counters. A small driver class for tests follows, which notes protocol requests and gain
 * updates and has switchable link states.
 */
#include "tests/support/unit/SimulatedLinkController.h"

#include <algorithm>

namespace vntest {

namespace {

constexpr UBYTE kOpPoll = 0;
constexpr UBYTE kOpRead = 2;
constexpr UBYTE kOpWrite = 3;

} // namespace

cSimulatedLinkController::cSimulatedLinkController(cRecordingSPIMaster& master, eSPIChipSelect chipSelect)
    : mMaster(master)
    , mChipSelect(chipSelect)
{
    // Both callbacks capture this and replace those already set on the master, so a master serves
    // one controller at a time.
    mMaster.SetObserver([this](const cRecordingSPIMaster::sTransaction& transaction) {
        if (transaction.mConfig.mChipSelect != mChipSelect || transaction.mSent.size() < 4)
            return;
        if (transaction.mSent[0] != kOpWrite)
            return;
        // Drops the four header bytes, leaving the link frame itself.
        std::vector<UBYTE> frame(transaction.mSent.begin() + 4, transaction.mSent.end());
        HandleFrame(frame);
    });
    mMaster.SetResponder([this](const cRecordingSPIMaster::sTransaction& transaction) { return Respond(transaction); });
}

// Unhooks the callbacks that point to this object. The master must therefore outlive it, and no
// transaction may still be running, as the master works on copies of them.
cSimulatedLinkController::~cSimulatedLinkController()
{
    mMaster.SetObserver(nullptr);
    mMaster.SetResponder(nullptr);
}

// The index returned is what WithExpander and Expander take.
int cSimulatedLinkController::AddExpander(const sScriptedExpander& expander)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mExpanders.push_back(expander);
    return int(mExpanders.size()) - 1;
}

// The edit runs with the mutex held, so it must not call methods of this controller that lock. An
// index out of range throws.
void cSimulatedLinkController::WithExpander(int index, const std::function<void(sScriptedExpander&)>& edit)
{
    std::lock_guard<std::mutex> lock(mMutex);
    edit(mExpanders.at(std::size_t(index)));
}

sScriptedExpander cSimulatedLinkController::Expander(int index) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mExpanders.at(std::size_t(index));
}

void cSimulatedLinkController::QueueReply(const std::vector<UBYTE>& message)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mReceiveWindow.push_back(message);
}

// Adds to the faults still to be reported; each poll outside echo mode uses up one.
void cSimulatedLinkController::ReportFaults(int count)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mFaults += count;
}

void cSimulatedLinkController::SetEcho(bool echo)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mEcho = echo;
}

std::vector<std::vector<UBYTE>> cSimulatedLinkController::SentFrames() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mSentFrames;
}

std::vector<std::vector<UBYTE>> cSimulatedLinkController::SentFramesWithCommand(UBYTE command) const
{
    // Takes no lock here because SentFrames locks and returns a copy. The command is the fourth
    // byte of a frame.
    std::vector<std::vector<UBYTE>> frames;
    for (const std::vector<UBYTE>& frame : SentFrames())
        if (frame.size() > 3 && frame[3] == command)
            frames.push_back(frame);
    return frames;
}

void cSimulatedLinkController::ClearSentFrames()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mSentFrames.clear();
}

// Counts since construction: ClearSentFrames does not reset them, and frames sent in echo mode or
// shorter than four bytes are left out.
int cSimulatedLinkController::SentCount(UBYTE command) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mSentCounts[command];
}

int cSimulatedLinkController::PendingReplies() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return int(mReceiveWindow.size());
}

int cSimulatedLinkController::FaultReads() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mFaultReads;
}

// Builds the answer to one transaction from the bytes sent, so whatever is not overwritten reads
// back as an echo.
std::vector<UBYTE> cSimulatedLinkController::Respond(const cRecordingSPIMaster::sTransaction& transaction)
{
    std::vector<UBYTE> answer = transaction.mSent; // what an idle bus reads back
    if (transaction.mConfig.mChipSelect != mChipSelect || answer.size() < 4)
        return answer;
    std::lock_guard<std::mutex> lock(mMutex);
    if (mEcho)
        return answer;
    if (answer[0] == kOpPoll) {
        // Faults take precedence over waiting messages and show as 255 in the fourth byte.
        if (mFaults > 0) {
            --mFaults;
            mFaultReported = true;
            answer[3] = 255;
        } else {
            // Gives the number of bytes after the first one, which equals the length byte leading
            // each message built here: a five-byte confirmation starts with 4 and polls as 4.
            // Polling does not remove the message.
            answer[3] = mReceiveWindow.empty() ? 0 : UBYTE(mReceiveWindow.front().size() - 1);
        }
        return answer;
    }
    if (answer[0] != kOpRead)
        return answer;
    // A read of the receive window (anything else is local status, which reads as zeros).
    std::fill(answer.begin() + 4, answer.end(), 0);
    // The first read after a reported fault returns zeros and leaves the queue alone, so the
    // waiting message is still there for the next read.
    if (mFaultReported) {
        mFaultReported = false;
        ++mFaultReads; // the read that clears a reported fault
        return answer;
    }
    if (!mReceiveWindow.empty()) {
        // One read takes one whole message. If the read is too short, the rest is lost, because
        // the message leaves the queue anyway.
        const std::vector<UBYTE> message = mReceiveWindow.front();
        mReceiveWindow.pop_front();
        std::copy_n(message.begin(), std::min(message.size(), answer.size() - 4), answer.begin() + 4);
    }
    return answer;
}

// Expects the caller to hold mMutex. A negative mDropReplies swallows replies without end, while a
// value of 2 swallows the next two and then lets them through.
void cSimulatedLinkController::Reply(sScriptedExpander& expander, std::vector<UBYTE> message)
{
    if (expander.mDropReplies < 0)
        return;
    if (expander.mDropReplies > 0) {
        --expander.mDropReplies;
        return;
    }
    mReceiveWindow.push_back(std::move(message));
}

void cSimulatedLinkController::HandleFrame(const std::vector<UBYTE>& frame)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Stored before the echo check, so frames sent in echo mode are listed even though no expander
    // reacts.
    mSentFrames.push_back(frame);
    if (mEcho || frame.size() < 4)
        return;
    ++mSentCounts[frame[3]];
    const UBYTE device = frame[1];
    const UBYTE messageID = frame[2];
    const UBYTE command = frame[3];
    for (sScriptedExpander& expander : mExpanders) {
        // An expander without an ID has mID -1, which becomes 255 here, the same as the address
        // for all devices. That is why the cases below that compare id test mID >= 0 first.
        const UBYTE id = UBYTE(expander.mID);
        switch (command) {
        case 2: // Discovery
            // An expander that already has an ID stays silent; the others each queue their own
            // reply.
            if (expander.mAnswerDiscovery && expander.mID < 0) {
                std::vector<UBYTE> reply = {17, 255, messageID, 12};
                // The MAC goes out lowest byte first: 0x010203040506 is sent as 06 05 04 03 02 01.
                for (int i = 0; i < 6; ++i)
                    reply.push_back(UBYTE(expander.mMac >> (8 * i)));
                reply.push_back(expander.mCode);
                reply.push_back(UBYTE(expander.mVersion[0]));
                reply.push_back(UBYTE(expander.mVersion[1]));
                reply.push_back(expander.mPosition);
                reply.insert(reply.end(), expander.mCards, expander.mCards + 4);
                Reply(expander, reply);
            }
            break;
        case 3: // Assign ID
        {
            if (frame.size() < 11)
                break;
            std::uint64_t mac = 0;
            // Reads bytes 9 down to 4, undoing the lowest-first order used in the discovery reply.
            for (int i = 5; i >= 0; --i)
                mac = (mac << 8) | frame[4 + std::size_t(i)];
            // The MAC alone selects the expander; the device byte is not looked at. An expander
            // told not to confirm does not take the ID either.
            if (mac == expander.mMac && expander.mConfirmAssignID) {
                expander.mID = frame[10];
                Reply(expander, {4, frame[10], messageID, 14, frame[10]});
            }
            break;
        }
        case 8: // Get Device Status
            if (expander.mID >= 0 && id == device) {
                // A hub answers with its own message, 26 instead of 17, which carries the ports
                // that are down in place of card data.
                if (expander.mIsHub)
                    Reply(expander,
                          {12, id, messageID, 26, id, 0, expander.mStatusByte6, 0, 0, 0, 0, 0, expander.mHubPortsDown});
                else
                    Reply(expander,
                          {13, id, messageID, 17, id, 0, expander.mStatusByte6, expander.mCards[0], expander.mCards[1],
                           expander.mCards[2], expander.mCards[3], 0, expander.mThruMode, 0});
            }
            break;
        case 9:
        case 20:
        case 21:
        case 22:
        case 23:
        case 7:
        case 38:
        case 27: // configuration
            // Wirepath mic-pre goes to every device (255); the first one present confirms it.
            if (expander.mID >= 0 && expander.mConfirmConfiguration && (id == device || device == 255)) {
                Reply(expander, {4, id, messageID, 14, id});
                // Has to leave the function, since a break would only end the switch and the next
                // expander would confirm as well.
                if (device == 255)
                    return;
            }
            break;
        case 5:
        case 39: // Enter Update Mode, Enter Update Mode 48k
            // Each of the two entry commands has its own switch, so a test can have an expander
            // accept one and ignore the other.
            if (expander.mID >= 0 && id == device && (command == 5 ? expander.mAnswerEntry : expander.mAnswerEntry48k))
                Reply(expander, {4, id, messageID, 14, id});
            break;
        case 6: // Update Data
            if (expander.mID >= 0 && id == device && frame.size() > 4) {
                // Bytes 6 to 8 hold the address, highest first: 01 02 03 gives 0x010203. A frame
                // too short for it gets -1.
                const long address = frame.size() > 8 ? long((frame[6] << 16) | (frame[7] << 8) | frame[8]) : -1;
                // The chosen block goes unanswered however often it is sent again, as the address
                // is not cleared.
                if (frame[4] == 0 && address == expander.mDropBlockAddress)
                    break;
                // A positive count runs down to 0 and a negative one never ends. A block dropped
                // here is neither counted nor able to complete the update.
                if (expander.mDropDataReplies != 0) {
                    if (expander.mDropDataReplies > 0)
                        --expander.mDropDataReplies;
                    break;
                }
                // If Reply swallows this confirmation, the expander still changes state below, as
                // when a reply is lost on the way.
                Reply(expander, {4, id, messageID, 14, id});
                if (frame[4] == 1) {
                    // Restarts with the new firmware and waits to be found again.
                    ++expander.mUpdatesCompleted;
                    // A first version byte of 0 means the version stays as it was.
                    if (expander.mVersionAfterUpdate[0] != 0)
                        std::copy_n(expander.mVersionAfterUpdate, 2, expander.mVersion);
                    // Without an ID it answers discovery again and ignores commands until one is
                    // assigned.
                    expander.mID = -1;
                } else {
                    ++expander.mDataBlocksReceived;
                }
            }
            break;
        case 1: // Soft Reset
            if (expander.mID >= 0 && id == device) {
                // Confirmed under the old ID before it is given up. Version and counters are kept.
                Reply(expander, {4, id, messageID, 14, id});
                expander.mID = -1;
            }
            break;
        default: break;
        }
    }
}

cTestTobrinDriver::cTestTobrinDriver(cSPIMasterBase* master, eSPIChipSelect chipSelect,
                                     cNonVolatileStorageManager& storage, bool hubModeAtStart)
    : cTobrinDriverBase(master, chipSelect, "Test Link", nullptr, storage)
    , mHubModeAtStart(hubModeAtStart)
{
    if (hubModeAtStart)
        SetSnakeProtocol(SNAKE_PROTOCOL_HUB_MODE);
    GetDeviceManager()->SetParent(this);
}

// Only links 0 and 1 exist; a higher number reads as down, and SetVorrinLink ignores it.
bool cTestTobrinDriver::IsVorrinLinkUp(UBYTE link) const
{
    return link < 2 && mVorrinLinks[link].load();
}

void cTestTobrinDriver::SetVorrinLink(UBYTE link, bool up)
{
    if (link < 2)
        mVorrinLinks[link].store(up);
}

// Accepts the request and notes it, but does not switch the protocol itself.
bool cTestTobrinDriver::RequestSnakeProtocolChange(eSnakeProtocol protocol)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mProtocolRequests.push_back(protocol);
    return true;
}

// Only the number of calls is kept, not the gain value.
void cTestTobrinDriver::UpdateDigitalGain(UWORD)
{
    ++mDigitalGainUpdates;
}

std::vector<eSnakeProtocol> cTestTobrinDriver::ProtocolRequests() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mProtocolRequests;
}

} // namespace vntest
