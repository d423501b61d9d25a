#pragma once

#include "UnitFirmware/Core/Tether/TobrinDriverBase.h"
#include "tests/support/unit/RecordingSPIMaster.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vntest {

/// One expander on the simulated link, as a test scripts it.
struct sScriptedExpander
{
    UBYTE mCode = 4;               // board id reported in the Discovery Reply
    char mVersion[2] = {'2', '5'}; // two version characters; below '0' marks a Wirepath device
    std::uint64_t mMac = 0;        // first link byte least significant
    UBYTE mPosition = 0;           // position byte of the Discovery Reply
    UBYTE mCards[4] = {1, 2, 0, 0};
    UBYTE mStatusByte6 = 0x0F; // device status byte 6 (links A-D up)
    UBYTE mThruMode = 0;       // device status byte 12
    UBYTE mHubPortsDown = 0;   // hub status byte 12: bit i set = port i down
    bool mIsHub = false;       // answers Get Device Status with a hub status
    // Behaviour
    bool mAnswerDiscovery = true;
    bool mConfirmAssignID = true;
    int mDropReplies = 0;                 // replies still to drop; -1 drops every reply
    bool mConfirmConfiguration = true;    // confirms card, config and LCD messages
    bool mAnswerEntry = true;             // confirms Enter Update Mode
    bool mAnswerEntry48k = true;          // confirms Enter Update Mode 48k
    int mDropDataReplies = 0;             // Update Data confirmations still to drop; -1 drops all
    long mDropBlockAddress = -1;          // never confirms the Update Data block of this address
    char mVersionAfterUpdate[2] = {0, 0}; // taken when the closing block arrives (0: unchanged)
    // State the device keeps
    int mID = -1; // ID assigned by the unit, -1 for none
    int mDataBlocksReceived = 0;
    int mUpdatesCompleted = 0;
};

/// A link controller on the unit's SPI bus, built on cRecordingSPIMaster's responder: frames
/// written to the transmit window are handed to scripted expanders, whose replies wait in the
/// receive window and are served through poll and read; a fault can be reported on demand.
/// Any thread: the driver's tick calls it through the SPI master, tests script it meanwhile.
class cSimulatedLinkController
{
public:
    /// Attaches itself as master's responder; the driver talks to it on chipSelect.
    cSimulatedLinkController(cRecordingSPIMaster& master, eSPIChipSelect chipSelect);
    ~cSimulatedLinkController();

    /// Adds an expander; returns its index for Expander().
    int AddExpander(const sScriptedExpander& expander);
    /// Edits an expander under the controller's lock.
    void WithExpander(int index, const std::function<void(sScriptedExpander&)>& edit);
    sScriptedExpander Expander(int index) const;

    /// Queues a raw message in the receive window, as if a device had sent it.
    void QueueReply(const std::vector<UBYTE>& message);
    /// The next polls answer 255 (a fault) this many times.
    void ReportFaults(int count);
    /// Echo mode: no hardware behind the master, every transfer reads back what it sent.
    void SetEcho(bool echo);

    /// Every frame written to the transmit window, in order.
    std::vector<std::vector<UBYTE>> SentFrames() const;
    std::vector<std::vector<UBYTE>> SentFramesWithCommand(UBYTE command) const;
    void ClearSentFrames();
    /// Frames with the command written since the controller was built (ClearSentFrames keeps it).
    int SentCount(UBYTE command) const;
    int PendingReplies() const;
    int FaultReads() const;

private:
    std::vector<UBYTE> Respond(const cRecordingSPIMaster::sTransaction& transaction);
    void HandleFrame(const std::vector<UBYTE>& frame);
    void Reply(sScriptedExpander& expander, std::vector<UBYTE> message);

    cRecordingSPIMaster& mMaster;
    eSPIChipSelect mChipSelect;
    mutable std::mutex mMutex;
    std::vector<sScriptedExpander> mExpanders;
    std::deque<std::vector<UBYTE>> mReceiveWindow;
    std::vector<std::vector<UBYTE>> mSentFrames;
    int mSentCounts[256] = {};
    int mFaults = 0;
    int mFaultReads = 0;
    bool mFaultReported = false;
    bool mEcho = false;
};

/// The smallest link driver: the base over a given SPI master, with link flags, gigabit links,
/// hub mode and readiness set by the test, and a tick that runs the manager.
class cTestTobrinDriver : public cTobrinDriverBase
{
public:
    cTestTobrinDriver(cSPIMasterBase* master, eSPIChipSelect chipSelect, cNonVolatileStorageManager& storage,
                      bool hubModeAtStart = false);

    bool IsVorrinLinkUp(UBYTE link) const override;
    bool IsHubModeAtStart() override { return mHubModeAtStart; }
    bool IsReadyForDiscovery() override { return mReadyForDiscovery.load(); }
    bool RequestSnakeProtocolChange(eSnakeProtocol protocol) override;
    void UpdateDigitalGain(UWORD input) override;

    void TickEvent() { TickDeviceManager(); }
    void SetLink(UBYTE link, bool up) { SetLinkFlag(link, up); }
    void SetVorrinLink(UBYTE link, bool up);
    void SetReadyForDiscovery(bool ready) { mReadyForDiscovery.store(ready); }
    void UseProtocol(eSnakeProtocol protocol) { SetSnakeProtocol(protocol); }
    std::vector<eSnakeProtocol> ProtocolRequests() const;
    int DigitalGainUpdates() const { return mDigitalGainUpdates.load(); }

private:
    bool mHubModeAtStart;
    std::atomic<bool> mReadyForDiscovery{true};
    std::atomic<bool> mVorrinLinks[2] = {};
    std::atomic<int> mDigitalGainUpdates{0};
    mutable std::mutex mMutex;
    std::vector<eSnakeProtocol> mProtocolRequests;
};

} // namespace vntest
