#pragma once

#include "UnitFirmware/Core/Scenes/EmbeddedPatchRecallWorker.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/QT/DottedIPAddressCheck.h"

#include <memory>
#include <string>
#include <vector>

class cZRIdentification;

/// "Embedded Scene Recall": a scene member whose records each make a recall of a preset on this
/// unit, on a unit found by name or on one at a dotted address, after a delay. Command 256 sets
/// the settings block a scene stores; a recalled record starts a worker
/// ("Embedded Scene Recall Worker %02d") that sends the recall. A dotted address nobody is
/// connected to is tested on a thread of its own while its workers wait on their ticks, so no
/// recall holds the unit's messages. Syscall thread or poll lock; ticks only while workers exist.
class cEmbeddedPatchRecall : public cNetObject
{
public:
    static constexpr const char* kName = "Embedded Scene Recall";
    static constexpr const char* kWorkerNameFormat = "Embedded Scene Recall Worker %02d";
    static constexpr const char* kLocalUnit = "Local Unit";
    static constexpr const char* kUnitFindString = "Orvel Find";
    static constexpr UBYTE kStatusVersion = 1;
    static constexpr UWORD M_SET_SETTINGS = 256;
    static constexpr int kAddressSize = cEmbeddedPatchRecallWorker::kAddressSize;
    /// Version, scene, delay and at least the address's NUL.
    static constexpr UWORD kMinStatusLength = 6;
    /// Scene, delay and at least the address's NUL.
    static constexpr UWORD kMinSettingsLength = 5;
    /// Workers at once: each is a registered object, and a crafted scene may hold any number of
    /// records.
    static constexpr int kMaxWorkers = 64;
    /// Address tests running at once; later ones wait their turn.
    static constexpr int kMaxRunningAddressTests = 8;

    explicit cEmbeddedPatchRecall(cZRIdentification& identification);
    ~cEmbeddedPatchRecall() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    /// Starts waiting address tests, ends finished ones and deletes finished workers.
    void ActionTick() override;

    /// Command 256: [scene][delay][address]; a malformed one is refused whole.
    void SetSettings(const cVNNetMessage& message);
    /// The reply to M_ALL_GET_CURRENT_STORE: the settings block.
    void GetStatus(const cVNNetMessage& request);
    /// A recalled settings block: starts a worker for it.
    void SetStatus(const cVNNetMessage& message);

    /// The kind of target address names. A dotted address no connection goes to gives
    /// IP_ADDRESS_BOX with needsTest set: whether it answers is learnt by a test the worker waits for.
    eBoxType GetBoxTypeFromAddress(const char* address, bool* needsTest = nullptr) const;
    /// Exactly three dots and a plain dotted IPv4 address.
    static bool IsStringADottedIPAddress(const char* address);

    /// Where and how long address tests knock (the unit's port and time limit by default).
    void SetAddressTestSettings(const sTcpPingSettings& settings) { mTestSettings = settings; }

    UWORD RecallScene() const { return mRecallScene; }
    UWORD RecallDelay() const { return mRecallDelay; }
    const char* RecallAddress() const { return mRecallAddress; }
    /// Slots of the worker list, empty ones included; a slot's worker or null.
    int WorkerSlots() const { return int(mWorkers.size()); }
    const cEmbeddedPatchRecallWorker* Worker(int slot) const;
    int RunningWorkers() const;
    int RunningAddressTests() const;
    int WaitingAddressTests() const;

private:
    struct sAddressTest
    {
        std::string mAddress;
        std::shared_ptr<sEmbeddedRecallAddressTest> mResult;
        std::unique_ptr<cTestDottedIPAddress> mTest; // null while it waits its turn
    };

    /// The test of address, shared when one is under way or waiting, else a new one.
    std::shared_ptr<const sEmbeddedRecallAddressTest> AddressTest(const char* address);
    /// Hands finished tests' results to their workers, then starts waiting ones.
    void RunAddressTests();
    /// The slot a new worker takes: the end of the list, or the first empty one when the list is
    /// full; -1 when every slot holds a worker.
    int FreeSlot() const;

    cZRIdentification& mIdentification;
    std::vector<std::unique_ptr<cEmbeddedPatchRecallWorker>> mWorkers;
    UWORD mRecallScene = 0;
    UWORD mRecallDelay = 0;
    char mRecallAddress[kAddressSize] = {};
    std::vector<sAddressTest> mAddressTests; // in the order they were asked for
    sTcpPingSettings mTestSettings;
};
