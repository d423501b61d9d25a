#pragma once

#include "Common/EventLog/BaseEventLogger.h"
#include "Common/EventLog/EventLogClient.h"
#include "Common/EventLog/TraceEvent.h"
#include "VNNet/Core/VNNetMessage.h"

#include "tests/support/FrameworkSupport.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QList>

#include <deque>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace vntest {

/// A record as a server would send it: index n, text "record n".
inline sTraceEvent MakeRecord(int index, int textLength = -1)
{
    sTraceEvent event;
    event.DateTime = QDateTime(QDate(2026, 12, 10), QTime(21, 47, 59, 123));
    if (textLength < 0)
        event.SetText(QByteArray("record ") + QByteArray::number(index));
    else
        event.SetText(QByteArray(textLength, 'x'));
    event.Level = EventLogger::Notification;
    event.Value = -1;
    event.Index = index;
    return event;
}

/// Payload of one 4097 part: flag, count, records.
inline std::vector<UBYTE> PriorPartPayload(UBYTE flag, const std::vector<int>& indices)
{
    int length = 3;
    for (int index : indices)
        length += MakeRecord(index).PackVNNetMessageLength();
    cVNNetMessage message{UWORD(length)};
    message.SetDataBufferUBYTE(flag, 0);
    message.SetDataBufferUWORD(UWORD(indices.size()), 1);
    UWORD position = 3;
    for (int index : indices)
        position = MakeRecord(index).PackVNNetMessage(message, position);
    return SeeMessage(message).payload;
}

inline std::vector<UBYTE> RecordPayload(int index)
{
    const sTraceEvent event = MakeRecord(index);
    cVNNetMessage message{event.PackVNNetMessageLength()};
    event.PackVNNetMessage(message, 0);
    return SeeMessage(message).payload;
}

/// Sends a message with payload to a local object (connection 0).
inline void SendTo(UWORD handle, UWORD method, const std::vector<UBYTE>& payload, UWORD source = 0xFFFF)
{
    cVNNetMessage message;
    message.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
    message.SetConnectionId(0);
    message.SetDestination(handle);
    message.SetSource(source);
    message.SetMethod(method);
    SyscallSendMessage(message);
}

/// Records a client's signals as text ("P1[3,4]" for a list part with its synchronised flag,
/// "E6" for a live record, "C" cleared, "K" copied, "R1"/"R0" archive received). Connected
/// directly: the handlers run on the emitting thread, under our own lock.
class cClientProbe
{
public:
    explicit cClientProbe(cEventLogClient& client)
    {
        QObject::connect(
            &client, &cEventLogClient::PriorEventsOccurred, &client,
            [this](const QList<sTraceEvent>& events, bool synced) {
                std::string text = synced ? "P1[" : "P0[";
                for (int i = 0; i < events.size(); ++i)
                    text += (i ? "," : "") + std::to_string(events[i].Index);
                Add(text + "]", events);
            },
            Qt::DirectConnection);
        QObject::connect(
            &client, &cEventLogClient::EventOccurred, &client,
            [this](const sTraceEvent& event) { Add("E" + std::to_string(event.Index), {event}); },
            Qt::DirectConnection);
        QObject::connect(
            &client, &cEventLogClient::EventLogsCleared, &client, [this] { Add("C", {}); }, Qt::DirectConnection);
        QObject::connect(
            &client, &cEventLogClient::EventLogsCopied, &client, [this] { Add("K", {}); }, Qt::DirectConnection);
        QObject::connect(
            &client, &cEventLogClient::EventLogsReceived, &client,
            [this](bool success) { Add(success ? "R1" : "R0", {}); }, Qt::DirectConnection);
    }

    std::string Log() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        std::string text;
        for (const std::string& entry : mLog)
            text += (text.empty() ? "" : " ") + entry;
        return text;
    }
    size_t Count() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLog.size();
    }
    bool Has(const std::string& entry) const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (const std::string& e : mLog)
            if (e == entry)
                return true;
        return false;
    }
    /// Every record passed on (list and live), in the order passed on.
    std::vector<sTraceEvent> Records() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mRecords;
    }

private:
    void Add(const std::string& entry, const QList<sTraceEvent>& events)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mLog.push_back(entry);
        for (const sTraceEvent& event : events)
            mRecords.push_back(event);
    }

    mutable std::mutex mMutex;
    std::vector<std::string> mLog;
    std::vector<sTraceEvent> mRecords;
};

/// The logger the server runs against, with the copy notice and an archive of chosen bytes
/// in place of the file logger's folders. Lives on the logger's thread.
class cTestLogger : public cBaseEventLogger
{
public:
    /// The next archive request writes these bytes; none queued (or fail) means it fails.
    void QueueArchive(const QByteArray& bytes, bool succeed = true)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mPlans.push_back({bytes, succeed});
    }
    std::vector<QString> ArchivePaths() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mPaths;
    }

protected:
    void CopyEventLogsSlot() override { emit EventLogsCopied(); }
    /// As the file logger: after removal the numbering starts from 0 again.
    void PermanentlyRemoveAllLogsSlot() override
    {
        cBaseEventLogger::PermanentlyRemoveAllLogsSlot();
        mNextEventIndex = 0;
    }

    void ArchiveEventLogsSlot(QString path) override
    {
        sPlan plan{QByteArray(), false};
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mPaths.push_back(path);
            if (!mPlans.empty()) {
                plan = mPlans.front();
                mPlans.pop_front();
            }
        }
        bool written = false;
        if (plan.succeed) {
            QFile file(path);
            written = file.open(QIODevice::WriteOnly) && file.write(plan.bytes) == plan.bytes.size();
        }
        emit EventLogsArchived(written);
    }

private:
    struct sPlan
    {
        QByteArray bytes;
        bool succeed;
    };
    mutable std::mutex mMutex;
    std::deque<sPlan> mPlans;
    std::vector<QString> mPaths;
};

inline QByteArray RandomBytes(int size, unsigned seed)
{
    std::mt19937 generator(seed);
    QByteArray bytes(size, '\0');
    for (char& byte : bytes)
        byte = char(generator() & 0xFF);
    return bytes;
}

inline QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace vntest
