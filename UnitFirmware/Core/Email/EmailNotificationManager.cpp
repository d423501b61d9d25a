/*
 * Stores the e-mail settings in non-volatile cells, exchanges them with peers as messages, and
 * mails logged events. Settings messages enter through EntrypointMessage; the helpers there parse
 * a whole message before they write a cell. Events enter through EventOccurredSlot, which filters
 * and queues them and starts a timer. CooldownTimeout then turns the queue into one mail and
 * requests a log copy, and EventLogsCopiedSlot builds the body and hands it to the sender. mStage
 * spaces the mails and mBusy allows one at a time; the poll lock covers the event path's access to
 * the cells, mSenderMutex the sender pointer.
 */
#include "UnitFirmware/Core/Email/EmailNotificationManager.h"

#include "Common/EventLog/EventLogClient.h"
#include "Common/EventLog/EventLogFile.h"
#include "Common/EventLog/FileEventLogger.h"
#include "Common/Misc/FileLocations.h"
#include "UnitFirmware/Core/Email/EmailNotificationSender.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/EventLogger.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNNetMethods.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTextStream>
#include <QtCore/QTimer>

#include <algorithm>
#include <cstring>

namespace {

/// A NUL-terminated text of a peer's message at position: false when no NUL ends it inside the
/// payload. The text may be longer than a field; the caller cuts it when storing.
bool ReadPeerText(const cVNNetMessage& message, int& position, QByteArray& text)
{
    const int length = message.GetLength();
    const UBYTE* data = message.GetDataBuffer();
    // An empty remainder is refused too: even an empty text needs its NUL.
    if (position < 0 || position >= length || data == nullptr)
        return false;
    const void* end = std::memchr(data + position, 0, std::size_t(length - position));
    if (end == nullptr)
        return false;
    const int size = int(static_cast<const UBYTE*>(end) - (data + position));
    text = QByteArray(reinterpret_cast<const char*>(data + position), size);
    position += size + 1;
    return true;
}

// At most 255, the longest text a field holds, so that a copy of this many bytes plus one stays
// inside the 256-byte field.
int TextBytes(const char* text)
{
    return int(strnlen(text, sRecipient::kFieldSize - 1));
}

} // namespace

cEmailNotificationManager::cEmailNotificationManager(const char* name, QString unitName, bool withoutEventLog,
                                                     cNonVolatileStorageManager& storage)
    : QObject(nullptr)
    , cNetObject(name, kNumberOfParameters, false, false)
    , mUnitName(std::move(unitName))
    , mRecord(storage, nEmailSettingsCells::kStartSentinel, nEmailSettingsCells::kEndSentinel)
{
    // The cells are laid out in the order of these calls. Changing the order or a size would make
    // existing stored settings read back as other fields.
    mProfileCell = mRecord.AllocateBytes(nEmailSettingsCells::kProfileSize);
    mReceiverCell = mRecord.AllocateBytes(nEmailSettingsCells::kReceiverSize);
    mLevel = mRecord.Allocate<UBYTE>();
    if (!mRecord.Close()) {
        // The defaults are written before the sentinels, so that the sentinels never frame cells
        // that have not been filled yet.
        LoadDefaults();
        mRecord.WriteSentinels();
    }
    // The timer and the log copy are held as callables, so the engine below depends on neither
    // QTimer nor the log client directly. Without an event log, mRequestLogCopy does nothing.
    mStartTimer = [this](int ms) { QTimer::singleShot(ms, this, &cEmailNotificationManager::CooldownTimeout); };
    mRequestLogCopy = [this] {
        if (mEventLogClient)
            mEventLogClient->SafeCopyEvents();
    };
    if (!withoutEventLog) {
        mEventLogClient = new cEventLogClient("Unit Email Event Log Client");
        mEventLogClient->LinkToServer("Event Log Server", false, true);
        // Queued, so the slot runs later from this object's event loop and not inside the logger's
        // call. The queue, stage and busy flag have no lock of their own and rely on their slots
        // and the timer running in this one thread.
        connect(mEventLogClient, &cEventLogClient::EventOccurred, this, &cEmailNotificationManager::EventOccurredSlot,
                Qt::QueuedConnection);
        connect(mEventLogClient, &cEventLogClient::EventLogsCopied, this,
                &cEmailNotificationManager::EventLogsCopiedSlot, Qt::QueuedConnection);
        connect(mEventLogClient, &cEventLogClient::PriorEventsOccurred, this,
                &cEmailNotificationManager::PriorEventsOccurred, Qt::AutoConnection);
    }
}

cEmailNotificationManager::~cEmailNotificationManager()
{
    if (mEventLogClient) {
        mEventLogClient->UnregisterNetObjects();
        // Deletion is left to the client's event loop, so a call of the client still in progress
        // can finish first.
        mEventLogClient->deleteLater();
        mEventLogClient = nullptr;
    }
    Unregister();
}

void cEmailNotificationManager::LoadDefaults()
{
    // Level 0 turns event mails off until a peer sets another level; only events with the log
    // request text still pass.
    cEmailConnectionProfile().WriteImage(mProfileCell);
    std::memset(mReceiverCell, 0, nEmailSettingsCells::kReceiverSize);
    mLevel.Set(0);
}

void cEmailNotificationManager::SetEmailNotificationSender(cEmailNotificationSender* sender)
{
    // The senders' users hold the same mutex while they call SendEmail, so the pointer cannot be
    // exchanged in the middle of a call.
    std::lock_guard<std::mutex> lock(mSenderMutex);
    // Without this the previous sender's results would still reach MessageResultSlot.
    if (mSender)
        disconnect(mSender, nullptr, this, nullptr);
    mSender = sender;
    if (mSender)
        connect(mSender, &cEmailNotificationSender::messageResult, this, &cEmailNotificationManager::MessageResultSlot,
                Qt::QueuedConnection);
}

bool cEmailNotificationManager::HasSender()
{
    std::lock_guard<std::mutex> lock(mSenderMutex);
    return mSender != nullptr;
}

cEmailConnectionProfile cEmailNotificationManager::StoredProfile() const
{
    cEmailConnectionProfile profile;
    profile.ReadImage(mProfileCell);
    return profile;
}

sRecipient cEmailNotificationManager::StoredReceiver() const
{
    sRecipient receiver;
    std::memcpy(&receiver, mReceiverCell, sizeof receiver);
    // The cell may hold damaged text. Forcing the last byte to zero bounds both strings and
    // supplies the NUL that the packing functions copy along with them.
    receiver.mAddress[sRecipient::kFieldSize - 1] = 0;
    receiver.mName[sRecipient::kFieldSize - 1] = 0;
    return receiver;
}

void cEmailNotificationManager::PackServerConfig(cVNNetMessage& message)
{
    const cEmailConnectionProfile profile = StoredProfile();
    const sRecipient receiver = StoredReceiver();
    const int addressBytes = TextBytes(receiver.mAddress);
    const int nameBytes = TextBytes(receiver.mName);
    // The 3 extra bytes are the level and the NULs of address and name. The length must be set
    // first, because packing the profile checks its size against it.
    message.SetLength(UWORD(profile.GetConnectionProfileMessageSize() + addressBytes + nameBytes + 3));
    int position = 0;
    profile.PackConnectionProfileMessage(message, position);
    message.SetDataBufferUBYTE(mLevel.Get(), position++);
    std::memcpy(message.GetDataBuffer() + position, receiver.mAddress, std::size_t(addressBytes) + 1);
    position += addressBytes + 1;
    std::memcpy(message.GetDataBuffer() + position, receiver.mName, std::size_t(nameBytes) + 1);
}

bool cEmailNotificationManager::SetServerConfig(const cVNNetMessage& message)
{
    // Works on a copy of the stored profile. The cells are written only after the profile, level
    // position, address and name have all been found, so a refused message changes nothing.
    cEmailConnectionProfile profile = StoredProfile();
    int position = 0;
    QByteArray address, name;
    bool ok = profile.UnPackConnectionProfileMessage(message, position) && position < message.GetLength();
    // The level lies between the profile and the address. Its position is remembered here and its
    // value read once the rest has proved complete.
    const int levelPosition = position;
    if (ok) {
        ++position;
        ok = ReadPeerText(message, position, address) && ReadPeerText(message, position, name);
    }
    if (!ok) {
        DEBUG_ERR_TRACE("%s: damaged settings of %u bytes refused", NameText(), unsigned(message.GetLength()));
        return false;
    }
    profile.WriteImage(mProfileCell);
    mLevel.Set(message.GetDataBufferUBYTE(levelPosition));
    sRecipient receiver;
    // A peer's text may be longer than a field; these setters cut it to 255 bytes at a character
    // boundary.
    receiver.SetAddress(address.constData());
    receiver.SetName(name.constData());
    std::memcpy(mReceiverCell, &receiver, sizeof receiver);
    return true;
}

void cEmailNotificationManager::GetStatus(const cVNNetMessage& request)
{
    const cEmailConnectionProfile profile = StoredProfile();
    const sRecipient receiver = StoredReceiver();
    const int addressBytes = TextBytes(receiver.mAddress);
    const int nameBytes = TextBytes(receiver.mName);
    AddressReplyTo(request, M_REPLY_OK);
    // The 5 extra bytes are the version, the level twice, and the NULs of address and name.
    mReplyMessage.SetLength(
        UWORD(profile.GetConnectionProfileWithoutPasswordMessageSize() + addressBytes + nameBytes + 5));
    int position = 0;
    mReplyMessage.SetDataBufferUBYTE(kStatusVersion, position++);
    // The status form leaves the password block out, unlike the server configuration that
    // PackServerConfig builds.
    profile.PackConnectionProfileWithoutPasswordMessage(mReplyMessage, position);
    mReplyMessage.SetDataBufferUBYTE(mLevel.Get(), position++);
    std::memcpy(mReplyMessage.GetDataBuffer() + position, receiver.mAddress, std::size_t(addressBytes) + 1);
    position += addressBytes + 1;
    std::memcpy(mReplyMessage.GetDataBuffer() + position, receiver.mName, std::size_t(nameBytes) + 1);
    position += nameBytes + 1;
    // The level goes out a second time at the very end, where SetStatus takes it from.
    mReplyMessage.SetDataBufferUBYTE(mLevel.Get(), position);
    SyscallSendMessage(mReplyMessage);
}

void cEmailNotificationManager::SetStatus(const cVNNetMessage& message)
{
    const UBYTE version = message.GetDataBufferUBYTE(0);
    if (message.GetLength() < 1 || version != kStatusVersion) {
        DEBUG_ERR_TRACE("Version number mismatch, Version  = %d", int(version));
        return;
    }
    // The stored password block stays: a saved configuration never holds the password.
    cEmailConnectionProfile profile = StoredProfile();
    int position = 1;
    QByteArray address, name;
    bool ok =
        profile.UnPackConnectionProfileWithoutPasswordMessage(message, position) && position < message.GetLength();
    if (ok) {
        ++position; // the first level byte; the second is the one kept
        // The last comparison makes sure that the closing level byte exists before it is read
        // below.
        ok = ReadPeerText(message, position, address) && ReadPeerText(message, position, name) &&
             position < message.GetLength();
    }
    if (!ok) {
        DEBUG_ERR_TRACE("%s: damaged status of %u bytes refused", NameText(), unsigned(message.GetLength()));
        return;
    }
    profile.WriteImage(mProfileCell);
    sRecipient receiver;
    receiver.SetAddress(address.constData());
    receiver.SetName(name.constData());
    std::memcpy(mReceiverCell, &receiver, sizeof receiver);
    mLevel.Set(message.GetDataBufferUBYTE(position));
    // Subscribers get the configuration packed afresh from the cells, since the status message has
    // another layout and no password block.
    SendServerConfigToSubscribers();
}

void cEmailNotificationManager::SendServerConfigToSubscribers()
{
    mOutgoingMessage.SetConnectionId(0xFFFF);
    mOutgoingMessage.SetDestination(0xFFFF);
    mOutgoingMessage.SetMethod(PARAM_SERVER_CONFIG);
    PackServerConfig(mOutgoingMessage);
    InformOtherObjects(mOutgoingMessage);
}

void cEmailNotificationManager::SendTestMessage(const cVNNetMessage& message)
{
    std::lock_guard<std::mutex> lock(mSenderMutex);
    if (!mSender)
        return;
    // The profile and recipient come from the request and the cells are not touched, so settings
    // can be tried out before they are stored. Unlike the server configuration, this form has no
    // level byte between profile and address.
    cEmailConnectionProfile profile;
    int position = 0;
    QByteArray address, name;
    if (!profile.UnPackConnectionProfileMessage(message, position) || !ReadPeerText(message, position, address) ||
        !ReadPeerText(message, position, name)) {
        DEBUG_ERR_TRACE("%s: damaged test request of %u bytes refused", NameText(), unsigned(message.GetLength()));
        return;
    }
    sRecipient receiver;
    receiver.SetAddress(address.constData());
    receiver.SetName(name.constData());
    mSender->SendEmail(profile, {receiver}, QStringLiteral("VDX Test Message from %1").arg(mUnitName),
                       QStringLiteral("This is an VDX test message."), {}, true);
}

void cEmailNotificationManager::EntrypointMessage(cVNNetMessage& message)
{
    switch (message.GetMethod()) {
    case PARAM_SERVER_CONFIG:
        // A refused message is not passed on, so subscribers see only settings that were stored.
        if (SetServerConfig(message))
            InformOtherObjects(message);
        break;
    case PARAM_TEST_MESSAGE: SendTestMessage(message); break;
    case M_ALL_SET_CURRENT_STORE: SetStatus(message); break;
    case M_ALL_GET_CURRENT_STORE: GetStatus(message); break;
    default: cNetObject::EntrypointMessage(message); break;
    }
}

void cEmailNotificationManager::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                                UWORD sourceMethod)
{
    // Only the server configuration has a current value to give a new subscriber; test requests
    // and results are momentary.
    if (sourceMethod != PARAM_SERVER_CONFIG)
        return;
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    PackServerConfig(mReplyMessage);
    SyscallSendMessage(mReplyMessage);
}

void cEmailNotificationManager::MessageResultSlot(bool PassToUI, bool Error, QString Result)
{
    if (PassToUI) {
        const QByteArray text = Result.toUtf8();
        // 65534 bytes of text and the NUL make 65535, the largest length a UWORD can carry.
        const int length = std::min(text.size(), 65534);
        // mOutgoingMessage is also filled by SendServerConfigToSubscribers, and this slot runs
        // from the event loop, so the lock must cover filling and sending together.
        cPollLockGuard lock;
        mOutgoingMessage.SetConnectionId(0xFFFF);
        mOutgoingMessage.SetDestination(0xFFFF);
        mOutgoingMessage.SetMethod(PARAM_TEST_RESULT);
        mOutgoingMessage.SetLength(UWORD(length + 1));
        std::memcpy(mOutgoingMessage.GetDataBuffer(), text.constData(), std::size_t(length));
        mOutgoingMessage.SetDataBufferUBYTE(0, length);
        InformOtherObjects(mOutgoingMessage);
    }
    // Both traces carry EMAIL_TRACE_SUBSTRING. EventOccurredSlot drops events with that text,
    // since otherwise the report of one mail would prompt the next.
    if (Error)
        DEBUG_NOTIF_TRACE("%s Error Sending Email: %s", EMAIL_TRACE_SUBSTRING, qPrintable(Result));
    else
        DEBUG_HISTORY_TRACE("%s Sent Email", EMAIL_TRACE_SUBSTRING);
}

// ---- Notification engine ----

int cEmailNotificationManager::NeededLevel(int eventLevel)
{
    // Returns the lowest setting at which an event is mailed. Setting 2 passes errors (1) and
    // notifications (2) but not history (3). Unknown kinds get 4, above the highest defined
    // setting.
    switch (eventLevel) {
    case EventLogger::History: return 3;
    case EventLogger::Notification: return 2;
    case EventLogger::ErrorEvent: return 1;
    case EventLogger::Event: return 3;
    case EventLogger::ExplicitErrorEvent: return 1;
    default: return 4;
    }
}

int cEmailNotificationManager::CooldownTime() const
{
    // Stages 0 and 1 use the quick time, stages 2 and 3 the long one. CooldownTimeout calls this
    // after it has changed mStage, so the new stage decides the wait.
    return (mStage == 0 || mStage == 1) ? kQuickMs : kCooldownMs;
}

void cEmailNotificationManager::StartTimer(int ms)
{
    if (mStartTimer)
        mStartTimer(ms);
}

void cEmailNotificationManager::PriorEventsOccurred(QList<sTraceEvent> Events, bool)
{
    for (const sTraceEvent& event : qAsConst(Events))
        EventOccurredSlot(event);
}

// Filters an event, queues it and may start the timer. Stage 0 is idle, stage 1 waits the quick
// time so that events close together share a mail, and stages 2 and 3 are the long waits after
// mails. In stage 1 an event only joins the queue, as a timeout is already due.
void cEmailNotificationManager::EventOccurredSlot(sTraceEvent Event)
{
    // 1.
    const bool logRequest = std::strstr(Event.Text, EMAIL_REQUEST_LOGS_STRING) != nullptr;
    const int needed = NeededLevel(Event.Level);
    // 2.
    if (!logRequest) {
        int level = 0;
        {
            cPollLockGuard lock;
            level = mLevel.Get();
        }
        // Level 0 mails nothing and a higher level mails more kinds. An event with the log request
        // text skips this whole test and is mailed at any level.
        if (level == 0 || needed > level || std::strstr(Event.Text, EMAIL_TRACE_SUBSTRING) != nullptr)
            return;
    }
    // 3.
    if (std::strstr(Event.Text, "EVENT_LOG_SUPPRESSION_MARKER") != nullptr)
        return;
    // 4.
    mPendingEvents.append(Event);
    // Over the limit the oldest event goes, so the list keeps the newest ones while mPendingCount
    // goes on counting all that arrived.
    if (mPendingCount >= kMaxPendingEvents || mPendingEvents.size() > kMaxPendingEvents)
        mPendingEvents.removeFirst();
    ++mPendingCount;
    // A lower number is more severe. The value is not reset when a mail is made, only when the
    // engine falls idle.
    mLowestPendingLevel = std::min(mLowestPendingLevel, needed);
    // 5.
    if (mStage == 0) {
        mTriggerLevel = mLowestPendingLevel;
        mStage = 1;
        StartTimer(kQuickMs);
    } else if ((mStage == 2 || mStage == 3) && mLowestPendingLevel < mTriggerLevel) {
        // Something more severe than the last trigger need not sit out the long wait. If history
        // (3) started the mails and an error (1) arrives in stage 2, 1 < 3 returns the engine to
        // the quick stage.
        mTriggerLevel = mLowestPendingLevel;
        mStage = 1;
        StartTimer(kQuickMs);
    }
}

void cEmailNotificationManager::CooldownTimeout()
{
    if (mPendingCount >= 1 && mBusy) {
        // The previous mail still waits for its log copy, and mMailEvents belongs to it. The new
        // events stay queued and the stage is unchanged until the next try.
        StartTimer(kQuickMs);
        return;
    }
    if (mPendingCount >= 1) {
        // The queue moves to the mail's own members, so events that arrive during the log copy
        // collect for the next mail.
        mMailCount = mPendingCount;
        mMailEvents = mPendingEvents;
        mPendingEvents.clear();
        mPendingCount = 0;
        // Must be set before the copy is requested, because EventLogsCopiedSlot ignores a notice
        // while this is false. The folder is cleared first so that files of an earlier copy are
        // not mailed again.
        mBusy = true;
        ClearExportFolder();
        if (mRequestLogCopy)
            mRequestLogCopy();
        // Each mail raises the stage, up to 3: 1 becomes 2, 2 becomes 3, and 3 stays.
        mStage = SBYTE(std::min(mStage + 1, 3));
        StartTimer(CooldownTime());
        return;
    }
    if (mStage == 0 || mStage == 1) {
        // A quiet quick stage ends the sequence: no timer is started, and the next accepted event
        // begins again from stage 0.
        mStage = 0;
        mTriggerLevel = 3;
        mLowestPendingLevel = 3;
        return;
    }
    // Quiet periods step down one stage at a time. From 3 the engine waits the long time in 2,
    // then the quick time in 1, and then falls idle.
    mStage = SBYTE(mStage - 1);
    StartTimer(CooldownTime());
}

void cEmailNotificationManager::ClearExportFolder() const
{
    QDir folder(cFileLocations::EventExportDirectory());
    // QDir::Files leaves subfolders out, so only plain files are removed.
    const QStringList names = folder.entryList({QStringLiteral("*.*")}, QDir::Files);
    for (const QString& name : names)
        folder.remove(name);
}

QStringList cEmailNotificationManager::CopiedLogFiles() const
{
    const QDir folder(cFileLocations::EventExportDirectory());
    // The \".1\" file comes first because ReadLogFile appends in this order and BuildMailBody
    // takes the end of the list as the newest.
    const auto pair = [&folder](const QString& name) {
        QStringList files;
        const QString path = folder.filePath(name);
        if (QFileInfo::exists(path + QStringLiteral(".1")))
            files << path + QStringLiteral(".1");
        if (QFileInfo::exists(path))
            files << path;
        return files;
    };
    QStringList files = pair(cFileLocations::UnitEventLogFileName());
    if (!files.isEmpty())
        return files;
    // In the editor's process the unit shares the process's logger, whose file has another name.
    if (const auto* logger = dynamic_cast<const cFileEventLogger*>(cEventLogger::InstanceOrNull())) {
        files = pair(logger->LogFileName());
        if (!files.isEmpty())
            return files;
    }
    // The unit's own name, so that the missing file is reported under it.
    return {folder.filePath(cFileLocations::UnitEventLogFileName())};
}

void cEmailNotificationManager::ReadLogFile(const QString& path, QVector<sTraceEvent>& events)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // Nothing is appended, and the mail still goes out with the events that prompted it.
        DEBUG_ERR_TRACE("%s Could not open file %s", EMAIL_TRACE_SUBSTRING, qPrintable(path));
        return;
    }
    QTextStream stream(&file);
    stream.seek(0);
    while (!stream.atEnd()) {
        sTraceEvent event;
        // A line that cannot be read as an event is skipped and reading goes on.
        if (ReadEventLogLine(stream, event))
            events.append(event);
    }
    file.close();
}

QString cEmailNotificationManager::LogEntry(const sTraceEvent& event)
{
    // The labels of the known levels are padded to 16 characters so that the texts line up in a
    // fixed-width font.
    const char* label = nullptr;
    switch (event.Level) {
    case 0: label = " (HISTORY)     :"; break;
    case 1: label = " (NOTIFICATION):"; break;
    case 2:
    case 4: label = " (ERROR)       :"; break;
    case 3: label = " (DIAGNOSTIC)  :"; break;
    default: label = "***** UNKNOWN TYPE ***** :"; break;
    }
    return event.DateTime.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss ")) + QLatin1String(label) +
           QString::fromUtf8(event.Text) + QLatin1Char('\n');
}

QString cEmailNotificationManager::BuildMailBody(const QVector<sTraceEvent>& logs) const
{
    QString body;
    if (mMailCount > 0) {
        body += QStringLiteral("Email prompted by:\n");
        // Runs backwards to put the newest event on top. mMailCount may be larger than this list,
        // which holds only the events kept under the queue limit.
        for (int i = mMailEvents.size() - 1; i >= 0; --i)
            body += LogEntry(mMailEvents.at(i));
        body += QStringLiteral("\n\n");
    }
    body += logs.size() <= kMaxLogEvents ? QStringLiteral("Logs:\n")
                                         : QStringLiteral("Logs (Limited to last 1000 events):\n");
    // Keeps the tail of the list. With a limit of 1000, 1200 entries give 200, so indexes 1199
    // down to 200 are written; a shorter list gives 0 and is written whole.
    const int oldest = std::max(0, logs.size() - kMaxLogEvents);
    for (int i = logs.size() - 1; i >= oldest; --i)
        body += LogEntry(logs.at(i));
    body += QStringLiteral("\n\n");
    return body;
}

void cEmailNotificationManager::EventLogsCopiedSlot()
{
    // A copy notice that belongs to no mail in progress, such as a repeated one, must not send an
    // empty mail.
    if (!mBusy)
        return;
    QVector<sTraceEvent> logs;
    for (const QString& path : CopiedLogFiles())
        ReadLogFile(path, logs);
    const QString body = BuildMailBody(logs);
    cEmailConnectionProfile profile;
    sRecipient receiver;
    {
        // The settings are copied under the poll lock, which is released before the sender's mutex
        // is taken, so this slot never holds both.
        cPollLockGuard lock;
        profile = StoredProfile();
        receiver = StoredReceiver();
    }
    {
        std::lock_guard<std::mutex> lock(mSenderMutex);
        // Without a sender the mail is dropped, but the steps below still run; otherwise mBusy
        // would stay set and CooldownTimeout would postpone later events again and again.
        if (mSender)
            mSender->SendEmail(profile, {receiver}, QStringLiteral("VDX Event Notification from %1").arg(mUnitName),
                               body, {}, false);
    }
    // The body already holds the log text, so the copies are no longer needed.
    ClearExportFolder();
    mBusy = false;
    mMailEvents.clear();
    mMailCount = 0;
}
