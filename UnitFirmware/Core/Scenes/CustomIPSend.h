#pragma once

#include "Common/CustomIPMessageSender/CustomIPMessageLong.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/VNNetMessage.h"

#include <array>
#include <memory>

class cIPMessageSenderLong;

/// "Custom IP Send": holds the custom IP message of the current scene (in memory only) and sends
/// it by TCP or UDP when a scene recall or a configuration restore gives it one; command 0 stores
/// a message without sending. At most ten senders run at a time. Syscall thread or poll lock; a
/// sender still running at destruction goes to cIPMessageSenderHolder.
class cCustomIPSend : public cNetObject
{
public:
    static constexpr const char* kName = "Custom IP Send";
    static constexpr int kNumberOfSenders = 10;
    static constexpr UBYTE kStatusVersion = 2;

    explicit cCustomIPSend(const char* name);
    ~cCustomIPSend() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    /// Starts a sender for the held message in the first free slot; nothing for length 0.
    void SendMessage();

    const sCustomIPMessageLong& HeldMessage() const { return mMessage; }
    /// Slots holding a sender that has not finished.
    int RunningSenders() const;

private:
    void SetStatus(const cVNNetMessage& message);
    void GetStatus(const cVNNetMessage& request);

    sCustomIPMessageLong mMessage;
    std::array<std::unique_ptr<cIPMessageSenderLong>, kNumberOfSenders> mSenders;
};
