#pragma once

#include "Common/CustomIPMessageSender/CustomIPMessageLong.h"
#include "Common/SoftControls/SoftControlSetting.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QThread>

#include <atomic>
#include <memory>

/// One custom IP message sent on a thread of its own, by TCP (connect within 30 s, write within
/// 30 s, 1 s pause, disconnect within 1 s) or UDP (one datagram), only to a dotted IPv4 address.
/// It holds its own copy of the message and starts at construction with the creating thread's
/// priority; its finished flag turns true when its run ends. Its owner deletes it only after
/// it finished; an owner that goes first hands it to cIPMessageSenderHolder.
class cIPMessageSenderBase : public QThread
{
public:
    static constexpr int kConnectTimeoutMs = 30000;
    static constexpr int kWriteTimeoutMs = 30000;
    static constexpr int kLingerMs = 1000;
    static constexpr int kDisconnectTimeoutMs = 1000;

    ~cIPMessageSenderBase() override;

    bool IsFinished() const { return mFinished.load(std::memory_order_acquire); }
    /// True when the text has exactly three dots and reads as an address.
    static bool IsStringADottedIPAddress(const QString& text);

protected:
    cIPMessageSenderBase(int sendType, const char* address, UWORD port, const UBYTE* data, int length);
    /// Called by the subclass's constructor, once the object is whole.
    void StartSending();

    void run() override;
    void DoTCPSend();
    void DoUDPSend();

private:
    friend class cIPMessageSenderHolder;

    const int mSendType;
    const QString mAddress;
    const UWORD mPort;
    const QByteArray mData;
    std::atomic<bool> mFinished{false};
    // Under the holder's lock.
    bool mRunEnded = false;
    bool mAdopted = false;
};

/// The sender of a scene's long message.
class cIPMessageSenderLong : public cIPMessageSenderBase
{
public:
    explicit cIPMessageSenderLong(const sCustomIPMessageLong& message);
    ~cIPMessageSenderLong() override;
};

/// The sender of a soft switch's short message.
class cIPMessageSender : public cIPMessageSenderBase
{
public:
    explicit cIPMessageSender(const cSoftControlSetting::sCustomIPMessage& message);
    ~cIPMessageSender() override;
};

/// The process-wide keeper of senders whose owner went while they still ran: it deletes each as
/// soon as its run ends (on a reaper thread of its own, made with the first sender given to it),
/// and WaitForAll waits for the rest (as the program's exit does). Any thread.
class cIPMessageSenderHolder
{
public:
    static cIPMessageSenderHolder& Instance();

    /// Takes a sender over; one that has finished already is deleted at once.
    void Adopt(std::unique_ptr<cIPMessageSenderBase> sender);
    /// Deletes one owned sender: at once when finished, else (still running) it is adopted.
    static void Release(std::unique_ptr<cIPMessageSenderBase> sender);
    /// Waits until every adopted sender has ended and been deleted.
    void WaitForAll();
    /// How many adopted senders are not deleted yet.
    int Pending() const;

    ~cIPMessageSenderHolder();

private:
    cIPMessageSenderHolder();
    friend class cIPMessageSenderBase;
    /// From a sender's own thread at the end of its run.
    void RunEnded(cIPMessageSenderBase* sender);
    /// From a sender's destructor once its thread has ended.
    void Joined();
    void ReaperLoop();

    struct sState;
    std::unique_ptr<sState> mState;
};
