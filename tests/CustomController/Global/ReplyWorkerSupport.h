#pragma once

#include "CustomController/Global/CustomControllerProtocol.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>

#include <cstdio>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vntest {

/// One message the worker sent: header and payload.
struct sSent
{
    UWORD connectionId;
    UWORD destination;
    UWORD source;
    UWORD method;
    QByteArray payload;
};

/// Takes every message sent through SyscallSendMessage while it lives (on any thread) and keeps
/// it; an optional probe runs on the sending thread first (to hold the worker mid-send or change
/// the file under it).
class cSentRecorder : public cSyscallSendMessageCallback
{
public:
    cSentRecorder() { SetSyscallSendMessageCallback(this); }
    ~cSentRecorder() override { SetSyscallSendMessageCallback(nullptr); }

    bool SyscallSendMessageCallback(cVNNetMessage& message) override
    {
        sSent sent{message.GetConnectionId(), message.GetDestination(), message.GetSource(), message.GetMethod(),
                   QByteArray(reinterpret_cast<const char*>(message.GetDataBuffer()), message.GetLength())};
        std::function<void(const sSent&)> probe;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            probe = mProbe;
        }
        if (probe)
            probe(sent);
        std::lock_guard<std::mutex> lock(mMutex);
        mSent.push_back(sent);
        return true;
    }

    void SetProbe(std::function<void(const sSent&)> probe)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mProbe = std::move(probe);
    }
    std::vector<sSent> Sent() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mSent;
    }
    std::vector<sSent> SentTo(UWORD connectionId) const
    {
        std::vector<sSent> out;
        for (const sSent& sent : Sent())
            if (sent.connectionId == connectionId)
                out.push_back(sent);
        return out;
    }
    /// Waits (without this thread's events) until a message to connectionId ends a reply: a
    /// failure or the chunk whose index is the last.
    bool WaitForReplyEnd(UWORD connectionId, int timeoutMs = 20000) const
    {
        return WaitWithoutEvents([&] { return ReplyEnded(SentTo(connectionId)); }, timeoutMs);
    }
    static bool ReplyEnded(const std::vector<sSent>& sent) { return ReplyEnds(sent) > 0; }
    /// How many replies the messages end: failures and chunks whose index is the last.
    static int ReplyEnds(const std::vector<sSent>& sent)
    {
        int ends = 0;
        for (const sSent& s : sent) {
            if (s.method == M_REPLY_FAIL ||
                (s.method == M_REPLY_OK && s.payload.size() >= 4 && s.payload.mid(0, 2) == s.payload.mid(2, 2)))
                ++ends;
        }
        return ends;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mSent.clear();
    }

private:
    mutable std::mutex mMutex;
    std::vector<sSent> mSent;
    std::function<void(const sSent&)> mProbe;
};

/// Reassembles the chunks of one reply, checking the chunk layout on the way; false (with a
/// test failure) when they do not make one whole document.
inline bool Reassemble(const std::vector<sSent>& chunks, QByteArray& document, int* lastIndex = nullptr)
{
    document.clear();
    int expected = 0;
    for (const sSent& sent : chunks) {
        EXPECT_EQ(sent.method, M_REPLY_OK);
        cVNNetMessage message;
        message.AppendDataBufferUBYTES(reinterpret_cast<const UBYTE*>(sent.payload.constData()),
                                       UWORD(sent.payload.size()));
        UWORD index = 0, last = 0;
        QByteArray data;
        if (!CustomController::ReadDataChunk(message, index, last, data) || index != expected) {
            ADD_FAILURE() << "chunk " << expected << " malformed or out of order";
            return false;
        }
        document += data;
        ++expected;
        if (lastIndex != nullptr)
            *lastIndex = last;
        if (index == last)
            return expected == int(chunks.size());
    }
    ADD_FAILURE() << "no last chunk among " << chunks.size();
    return false;
}

inline bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

/// Replaces the file at path as the service's commit does: a new file renamed over the name, so
/// that whoever has the old one open reads it on unchanged.
inline bool ReplaceFile(const QString& path, const QByteArray& bytes)
{
    const QString temp = path + "_tmp";
    return WriteFile(temp, bytes) &&
           std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) == 0;
}

} // namespace vntest
