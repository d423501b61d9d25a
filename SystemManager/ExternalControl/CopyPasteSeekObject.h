#pragma once

#include "VNNet/Core/SeekObject.h"
#include "VNNet/Core/VNNetMessage.h"

#include <mutex>
#include <string>
#include <vector>

/// Copies all settings of one controller slot onto others of the same model: asks the source
/// manager on the unit for its status block (method 11) and writes it unchanged (method 10) into
/// each target, from the end of the list to its start. One copy at a time; a request while one
/// runs is ignored. A copy whose source cannot be found, refuses or goes away returns to idle with
/// a report; a target that cannot be found or is of another model is skipped, reported.
/// StartCopyPaste: any thread but the Syscall thread's dispatch; the rest on the Syscall thread.
/// The mutex guards the state and the list; lookups start after it is released.
class cCopyPasteSeekObject : public cSeekObject
{
public:
    static constexpr const char* kName = "SM Controller Copy Paste";
    enum eState
    {
        STATE_FIND_SOURCE = 0,
        STATE_WAIT_STATUS = 1,
        STATE_PASTING = 2,
        STATE_IDLE = 3,
    };

    explicit cCopyPasteSeekObject(const char* name = kName);
    ~cCopyPasteSeekObject() override;

    /// Paths are "unit/RQC Manager 01" or, on the offline unit, the manager's name alone.
    void StartCopyPaste(const std::string& source, const std::string& target);
    void StartCopyPaste(const std::string& source, const std::vector<std::string>& targets);

    void FoundObject(const char* path, UWORD connectionId, UWORD handle) override;
    void EntrypointMessage(cVNNetMessage& message) override;
    void ConnectionTerminated(UWORD connectionId, bool lostComms) override;
    void ProcessPastQueue();

    eState GetState() const;
    /// The source's block as last copied.
    std::vector<UBYTE> GetCopy() const;
    /// The model part of a manager path: the object name before its number ("RQC Manager").
    static std::string ModelOf(const std::string& path);

private:
    void Start(const std::string& source, const std::vector<std::string>& targets);
    void SendGetStatusMessage();
    void SendSetStatusMessage();
    void CopyMessageDataBuffer(const cVNNetMessage& message);
    /// Gives the copy up: idle again, reported with why.
    void Abandon(const char* why);
    void Seek(const std::string& path);

    mutable std::mutex mMutex;
    eState mState = STATE_IDLE;
    std::vector<std::string> mTargets;
    std::string mSourceModel;
    // Syscall thread only.
    UWORD mFoundConnectionId = 0xFFFF;
    UWORD mSourceConnectionId = 0xFFFF;
    UWORD mFoundHandle = 0xFFFF;
    bool mFound = false;
    cVNNetMessage mCopy;
    cVNNetMessage mRequest;
};
