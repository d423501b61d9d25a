#include "CustomController/Global/ReplyWorkerThread.h"

#include "Common/Misc/FileLocations.h"
#include "CustomController/Global/ConfigManager.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/QT/MultiUnitFinder.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QRegExp>
#include <QtCore/QRegularExpression>
#include <QtCore/QXmlStreamReader>
#include <QtNetwork/QHostAddress>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>

namespace CustomController {

namespace {

// The document's patterns. QRegExp keeps its last match in itself, so each use makes its own
// copy (Qt caches the compiled form). The line patterns are searched for anywhere in a line and
// all begin with "[\s]*", which may match nothing: they are searched for without it, which finds
// the same lines without retrying a run of white space from each of its characters (quadratic in
// a long line of an uploaded document).
const char* const kLayoutsLinePattern = "<Layouts/?>";                // [\s]*<Layouts/?>
const char* const kNoLayoutsPattern = "<Layouts/>";                   // [\s]*<Layouts/>
const char* const kOneLineLayoutPattern = "<Layout .*/>";             // [\s]*<Layout .*/>
const char* const kLayoutStartPattern = "<Layout ";                   // [\s]*<Layout
const char* const kLayoutEndPattern = "</Layout>";                    // [\s]*</Layout>
const char* const kLayoutsEndPattern = "</Layouts>";                  // [\s]*</Layouts>
const char* const kWidgetPattern = "<Widget .*>";                     // [\s]*<Widget .*>
const char* const kResourcePattern = "<Resource id=\\\"([0-9]*)\\\""; // [\s]*<Resource id="([0-9]*)"
// A scene number, a range n-m, or a quoted wildcard pattern.
const char* const kSceneTokenPattern = R"RX((\d+(-\d+)?|"([\w ~`!@#$%^&*()\-+={}\[\]?/:;'<>,.|]|\\\\|\\"\\\*)+"))RX";
const char* const kUnitLinePattern =
    "^(.*<Unit.*nameOrIpAddress=\\\")([^\"]*)(\\\".*)password=\\\"[^\"]*\\\"(.*\\/>.*)$";

const char* const kEndOfLayouts = "    </Layouts>\n";
const char* const kResourcesStart = "    <Resources>\n";
const char* const kResourcesEnd = "    </Resources>\n";

std::atomic<int> gTransmitStallLimitMs{cReplyWorkerThread::kTransmitStallLimitMs};

/// One callable of several, for std::visit.
template <typename... tCalls>
struct sOverloaded : tCalls...
{
    using tCalls::operator()...;
};
template <typename... tCalls>
sOverloaded(tCalls...) -> sOverloaded<tCalls...>;

/// A line as the patterns see it: UTF-8 up to its first NUL.
QString LineText(const QByteArray& line)
{
    return QString::fromUtf8(line.constData(), int(qstrnlen(line.constData(), uint(line.size()))));
}

bool Matches(const char* pattern, const QString& text)
{
    QRegExp expression(QString::fromLatin1(pattern));
    return expression.indexIn(text) != -1;
}

/// Reads one line with its break; false at the end (or when the device gives nothing more).
bool ReadLine(QFile& file, QByteArray& line)
{
    if (file.atEnd())
        return false;
    line = file.readLine();
    return !line.isEmpty();
}

/// The unit finder's units by name, as dotted IPv4 text; a later unit of a name wins.
std::map<QString, QString> FoundUnitAddresses()
{
    std::map<QString, QString> addresses;
    if (gMultiUnitFinder == nullptr)
        return addresses;
    for (const sUnit& unit : gMultiUnitFinder->GetFoundUnits())
        addresses[unit.mName] = QHostAddress(unit.mAddress.toIPv4Address()).toString();
    return addresses;
}

/// A password attribute with its leading spaces, in either quoting.
QRegularExpression PasswordAttribute()
{
    return QRegularExpression(QStringLiteral("\\s*\\bpassword\\s*=\\s*(\"[^\"]*\"|'[^']*')"));
}

} // namespace

cReplyWorkerThread::cReplyWorkerThread(UWORD sceneNumber, UWORD numberOfScenes, QString configPath,
                                       std::mutex* configFileLock)
    : QThread(nullptr)
    , mRoomWaiter(std::make_shared<cTransmitRoomWaiter>([this] { TransmitRoomWoken(); }))
    , mCurrentSceneNumber(sceneNumber)
    , mNumberOfScenes(numberOfScenes)
    , mConfigPath(std::move(configPath))
    , mConfigFileLock(configFileLock)
{
}

cReplyWorkerThread::cReplyWorkerThread(UWORD sceneNumber, UWORD numberOfScenes)
    : cReplyWorkerThread(sceneNumber, numberOfScenes, cFileLocations::CustomControllerConfigPath(),
                         &cFileLocations::mCustomControllerConfigFileMutex)
{
}

cReplyWorkerThread::~cReplyWorkerThread()
{
    Quit();
    wait();
    // A link may still hold the waiter of a fetch given up.
    mRoomWaiter->Cancel();
    std::lock_guard<std::mutex> lock(mQueueMutex);
    // A connection's end left waiting is no work lost: what it would forget goes now anyway.
    if (std::any_of(mQueue.begin(), mQueue.end(),
                    [](const tQueueItem& item) { return !std::holds_alternative<sConnectionEndedQueueItem>(item); }))
        DEBUG_ERR_TRACE("Queue not empty on destruction");
}

bool cReplyWorkerThread::AddRunnerReplyToQueue(const cVNNetMessage& reply, UBYTE deviceType, const std::string& user,
                                               const std::set<int>& heldResourceIds)
{
    sReplyQueueItem fetch;
    fetch.mReply = reply;
    fetch.mFull = false;
    fetch.mDeviceType = deviceType;
    fetch.mUserName = user;
    fetch.mHeldResourceIds = heldResourceIds;
    return QueueFetch(std::move(fetch));
}

bool cReplyWorkerThread::AddFullReplyToQueue(const cVNNetMessage& reply)
{
    sReplyQueueItem fetch;
    fetch.mReply = reply;
    fetch.mFull = true;
    return QueueFetch(std::move(fetch));
}

void cReplyWorkerThread::ConnectionEnded(UWORD connectionId)
{
    std::lock_guard<std::mutex> lock(mQueueMutex);
    // Told before the connection's id is free again: a fetch waiting for the runner's link must
    // not go on to whoever connects under the id next.
    if (mServingFetch && mServingConnection == connectionId)
        mServingConnectionEnded = true;
    mQueue.emplace_back(sConnectionEndedQueueItem{connectionId});
    mQueueCondition.notify_all();
}

void cReplyWorkerThread::SetTransmitStallLimitMs(int ms)
{
    gTransmitStallLimitMs.store(std::max(1, ms));
}

int cReplyWorkerThread::TransmitStallLimitMs()
{
    return gTransmitStallLimitMs.load();
}

void cReplyWorkerThread::TransmitRoomWoken()
{
    std::lock_guard<std::mutex> lock(mQueueMutex);
    mRoomWoken = true;
    mQueueCondition.notify_all();
}

bool cReplyWorkerThread::AwaitTransmitRoom(cVNNetMessage& reply)
{
    const UWORD connectionId = reply.GetConnectionId();
    QElapsedTimer idle;
    ULONG written = 0;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mQueueMutex);
            if (mServingFetch && mServingConnectionEnded)
                return false;
            // Cleared before the look: a wake between the look and the sleep is not lost.
            mRoomWoken = false;
        }
        ULONG nowWritten = 0;
        const eTransmitRoom room = WatchTransmitRoom(connectionId, mRoomWaiter, &nowWritten);
        if (room == eTransmitRoom::Room)
            return true;
        if (room == eTransmitRoom::NoLink)
            return false; // nothing more reaches the runner
        {
            // A worker that is to end finishes what it can send, but waits for no slow link: its
            // owner's destruction waits for it.
            std::lock_guard<std::mutex> lock(mQueueMutex);
            if (mQuit)
                return false;
        }
        // Only a link that writes nothing runs the stall out; a slow one restarts it.
        if (!idle.isValid() || nowWritten != written) {
            idle.start();
            written = nowWritten;
        }
        const qint64 left = TransmitStallLimitMs() - idle.elapsed();
        if (left <= 0) {
            DEBUG_ERR_TRACE("Custom controller config for connection %u given up: its link took nothing for %d ms",
                            unsigned(connectionId), TransmitStallLimitMs());
            SendFailure(reply);
            return false;
        }
        std::unique_lock<std::mutex> lock(mQueueMutex);
        mQueueCondition.wait_for(lock, std::chrono::milliseconds(left),
                                 [this] { return mRoomWoken || ServedFetchEnds(); });
    }
}

bool cReplyWorkerThread::QueueFetch(sReplyQueueItem fetch)
{
    const UWORD connectionId = fetch.mReply.GetConnectionId();
    int fetches = 0;
    int fromConnection = 0;
    {
        std::lock_guard<std::mutex> lock(mQueueMutex);
        for (const tQueueItem& queued : mQueue)
            if (const auto* other = std::get_if<sReplyQueueItem>(&queued)) {
                ++fetches;
                fromConnection += other->mReply.GetConnectionId() == connectionId;
            }
        if (fetches < kMaxFetches && fromConnection < kMaxFetchesPerConnection) {
            mQueue.emplace_back(std::move(fetch));
            mQueueCondition.notify_all();
            return true;
        }
    }
    if (mRefusalReports.Admit("Configuration fetch refused", RefusalPeer(connectionId)))
        DEBUG_ERR_TRACE("Configuration fetch from connection %u refused: %d waiting, %d of them its own",
                        unsigned(connectionId), fetches, fromConnection);
    return false;
}

void cReplyWorkerThread::AddSceneChangedQueueItem(const std::list<sRunnerInformItem>& runners, UWORD scene,
                                                  const std::string& name, UWORD serviceHandle)
{
    std::lock_guard<std::mutex> lock(mQueueMutex);
    mQueue.erase(
        std::remove_if(mQueue.begin(), mQueue.end(),
                       [](const tQueueItem& item) { return std::holds_alternative<sSceneChangedQueueItem>(item); }),
        mQueue.end());
    // With no runner to tell, the change has nothing to send: queued, it would only be work left
    // (and reported) when the unit stops just after a recall.
    if (runners.empty())
        return;
    mQueue.emplace_back(sSceneChangedQueueItem{runners, scene, name, serviceHandle});
    mQueueCondition.notify_all();
}

void cReplyWorkerThread::SetCurrentScene(UWORD scene, const std::string& name)
{
    std::lock_guard<std::mutex> lock(mSceneMutex);
    mCurrentSceneNumber = scene;
    mCurrentSceneName = name;
}

void cReplyWorkerThread::SetCurrentSceneNumberAndName(UWORD scene, const std::string& name,
                                                      const std::list<sRunnerInformItem>& runners, UWORD serviceHandle)
{
    SetCurrentScene(scene, name);
    AddSceneChangedQueueItem(runners, scene, name, serviceHandle);
}

UWORD cReplyWorkerThread::GetCurrentSceneNumber() const
{
    std::lock_guard<std::mutex> lock(mSceneMutex);
    return mCurrentSceneNumber;
}

std::string cReplyWorkerThread::GetCurrentSceneName() const
{
    std::lock_guard<std::mutex> lock(mSceneMutex);
    return mCurrentSceneName;
}

UWORD cReplyWorkerThread::GetNumberOfScenes() const
{
    std::lock_guard<std::mutex> lock(mSceneMutex);
    return mNumberOfScenes;
}

void cReplyWorkerThread::Quit()
{
    std::lock_guard<std::mutex> lock(mQueueMutex);
    mQuit = true;
    mQueueCondition.notify_all();
}

bool cReplyWorkerThread::QuitRequested() const
{
    std::lock_guard<std::mutex> lock(mQueueMutex);
    return mQuit;
}

void cReplyWorkerThread::run()
{
    std::unique_lock<std::mutex> lock(mQueueMutex);
    for (;;) {
        while (mQueue.empty()) {
            if (mQuit)
                return;
            mQueueCondition.wait(lock);
            if (mQuit)
                return;
        }
        {
            tQueueItem item = std::move(mQueue.front());
            mQueue.pop_front();
            const auto* fetch = std::get_if<sReplyQueueItem>(&item);
            mServingFetch = fetch != nullptr;
            mServingConnection = fetch ? fetch->mReply.GetConnectionId() : 0;
            mServingConnectionEnded = false;
            lock.unlock();
            Serve(item);
        } // the item goes before the lock is taken again
        lock.lock();
        mServingFetch = false;
    }
}

void cReplyWorkerThread::Serve(tQueueItem& item)
{
    std::visit(sOverloaded{
                   [this](sReplyQueueItem& fetch) {
                       if (fetch.mFull)
                           SendFullConfigData(fetch.mReply);
                       else
                           SendRunnerConfigData(fetch.mReply, fetch.mDeviceType, fetch.mUserName,
                                                fetch.mHeldResourceIds);
                   },
                   [this](const sSceneChangedQueueItem& scene) { SendSceneChange(scene); },
                   [this](const sConnectionEndedQueueItem& ended) {
                       // A later connection under the id would otherwise start from these runners'
                       // layouts, and they would be kept for as long as the unit runs.
                       mSentLayouts.erase(mSentLayouts.lower_bound({ended.mConnectionId, 0}),
                                          mSentLayouts.upper_bound({ended.mConnectionId, 0xFFFF}));
                   },
               },
               item);
}

void cReplyWorkerThread::SendFailure(cVNNetMessage& reply)
{
    reply.SetMethod(M_REPLY_FAIL);
    reply.SetLength(0);
    SyscallSendMessage(reply);
}

void cReplyWorkerThread::SendConfigDataMessage(cVNNetMessage& reply, const QByteArray& data, int index, int lastIndex)
{
    reply.SetMethod(M_REPLY_OK);
    if (WriteDataChunk(reply, UWORD(index), UWORD(lastIndex), data))
        SyscallSendMessage(reply);
}

bool cReplyWorkerThread::OpenConfigToSend(cVNNetMessage& reply, QFile& file)
{
    if (!file.exists() || file.size() == 0) {
        SendConfigDataMessage(reply, QByteArray(), 0, 0);
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        DEBUG_ERR_TRACE("Could not open custom controller config file");
        SendFailure(reply);
        return false;
    }
    return true;
}

void cReplyWorkerThread::SendFullConfigData(cVNNetMessage& reply)
{
    std::unique_lock<std::mutex> fileLock(*mConfigFileLock);
    QFile file(mConfigPath);
    if (!OpenConfigToSend(reply, file))
        return;
    UWORD lastIndex = 0;
    if (!LastChunkIndex(file.size(), lastIndex)) {
        // The document is outside input: one too large for the chunk numbering is refused whole.
        DEBUG_ERR_TRACE("Custom controller config file too large to send: %lld bytes", (long long)file.size());
        SendFailure(reply);
        return;
    }
    const qint64 size = file.size();
    // The chunks wait for the runner's link, which may take long, and a commit must not wait for
    // them: it runs on the Syscall thread. The open file keeps the document it opened, as a
    // commit renames a new file over the name and never writes into this one.
    fileLock.unlock();
    int sent = 0;
    for (int index = 0; !file.atEnd(); ++index) {
        if (!AwaitTransmitRoom(reply))
            return;
        // A chunk shorter than the size promised (the file shrank, a read failed) is not sent:
        // the runner would take the cut document for whole.
        const QByteArray bytes = file.read(kChunkDataSize);
        if (bytes.size() != qMin<qint64>(kChunkDataSize, size - qint64(index) * kChunkDataSize))
            break;
        SendConfigDataMessage(reply, bytes, index, lastIndex);
        ++sent;
        if (index == lastIndex)
            break;
    }
    if (sent != lastIndex + 1) {
        DEBUG_ERR_TRACE("Problem sending file %d %d %d", sent, int(lastIndex), int(file.atEnd()));
        SendFailure(reply);
    }
}

void cReplyWorkerThread::SendRunnerConfigData(cVNNetMessage& reply, UBYTE deviceType, const std::string& user,
                                              const std::set<int>& heldResourceIds)
{
    std::unique_lock<std::mutex> fileLock(*mConfigFileLock);
    QFile file(mConfigPath);
    if (!OpenConfigToSend(reply, file))
        return;
    QString tag;
    if (!GetTopLevelTag(file, tag)) {
        DEBUG_ERR_TRACE("Problem getting top level tag");
        tag.clear();
    }
    QStringList head;
    GetDataUpToLayouts(file, head);
    AddUnitIpAddressesAndRemovePasswords(head);
    QByteArray first;
    for (const QString& line : head)
        first += line.toUtf8();

    QByteArray layoutData;
    std::set<int> resourceIds;
    std::list<int> layoutIndices;
    GetLayoutData(file, deviceType, user, layoutData, resourceIds, layoutIndices);
    for (int held : heldResourceIds)
        resourceIds.erase(held);

    first += layoutData;
    first += kResourcesStart;
    QByteArray last = QByteArray(kResourcesEnd) + "</" + tag.toUtf8() + ">";

    std::list<qint64> positions;
    const qint64 resourceLength = GetResourceSeekPositionsAndLength(file, resourceIds, positions);
    const qint64 total = qint64(first.size()) + resourceLength + qint64(last.size());
    UWORD lastIndex = 0;
    if (!LastChunkIndex(total, lastIndex)) {
        // The document is outside input: a copy too large for the chunk numbering is refused
        // rather than sent with wrapped indices.
        DEBUG_ERR_TRACE("Custom controller config too large to send: %lld bytes", (long long)total);
        SendFailure(reply);
        return;
    }

    // Only a copy that goes out counts as fetched for the scene-change comparison.
    const auto runner = std::make_pair(reply.GetConnectionId(), reply.GetDestination());
    mSentLayouts.erase(runner);
    for (int index : layoutIndices)
        mSentLayouts.emplace(runner, index);

    // As for the whole file: the resource lines are read from the file opened under the lock.
    fileLock.unlock();

    // Chunks fill across the three parts; resource lines are read again from their positions.
    QByteArray chunk;
    chunk.reserve(kChunkDataSize);
    int index = 0;
    qint64 sentBytes = 0;
    bool overrun = false;
    bool ended = false; // while it waited for the runner's link
    const auto send = [&] {
        if (!AwaitTransmitRoom(reply)) {
            ended = true;
            return;
        }
        SendConfigDataMessage(reply, chunk, index++, lastIndex);
        sentBytes += chunk.size();
        chunk.clear();
    };
    auto feed = [&](const QByteArray& bytes) {
        int offset = 0;
        while (offset < bytes.size() && !ended) {
            if (sentBytes + chunk.size() >= total) {
                overrun = true; // a resource line read back longer than it was measured
                return;
            }
            const int take = int(qMin<qint64>(qMin(kChunkDataSize - chunk.size(), bytes.size() - offset),
                                              total - sentBytes - chunk.size()));
            chunk.append(bytes.constData() + offset, take);
            offset += take;
            if (chunk.size() == kChunkDataSize)
                send();
        }
    };
    feed(first);
    for (auto position = positions.begin(); position != positions.end() && !ended; ++position) {
        QByteArray line;
        if (file.seek(*position))
            line = file.readLine();
        feed(line);
    }
    feed(last);
    if (!chunk.isEmpty() && !ended)
        send();
    if (ended)
        return;
    if (overrun || sentBytes != total) {
        DEBUG_ERR_TRACE("Problem sending file %d %d %d", index, int(lastIndex), int(file.atEnd()));
        SendFailure(reply);
    }
}

void cReplyWorkerThread::SendSceneChange(const sSceneChangedQueueItem& item)
{
    for (const sRunnerInformItem& runner : item.mRunners) {
        const std::list<int> now = GetMatchingLayoutIndices(runner);
        const std::list<int> before = GetCurrentLayoutIndices(runner);
        if (now == before)
            continue;
        cVNNetMessage notice;
        notice.SetConnectionId(runner.mConnectionId);
        notice.SetDestination(runner.mHandle);
        notice.SetSource(item.mServiceHandle);
        notice.SetMethod(M_SCENE_CHANGED);
        SyscallSendMessage(notice);
    }
}

std::list<int> cReplyWorkerThread::GetMatchingLayoutIndices(const sRunnerInformItem& runner)
{
    std::list<int> indices;
    std::lock_guard<std::mutex> fileLock(*mConfigFileLock);
    QFile file(mConfigPath);
    if (!file.exists() || file.size() == 0)
        return indices;
    if (!file.open(QIODevice::ReadOnly)) {
        DEBUG_ERR_TRACE("Could not open custom controller config file");
        return indices;
    }
    QStringList head;
    GetDataUpToLayouts(file, head);
    QByteArray layoutData;
    std::set<int> resourceIds;
    GetLayoutData(file, runner.mDeviceType, runner.mUserName, layoutData, resourceIds, indices);
    return indices;
}

size_t cReplyWorkerThread::SentLayoutCount(UWORD connectionId) const
{
    return size_t(
        std::distance(mSentLayouts.lower_bound({connectionId, 0}), mSentLayouts.upper_bound({connectionId, 0xFFFF})));
}

std::list<int> cReplyWorkerThread::GetCurrentLayoutIndices(const sRunnerInformItem& runner) const
{
    std::list<int> indices;
    const auto range = mSentLayouts.equal_range(std::make_pair(runner.mConnectionId, runner.mHandle));
    for (auto it = range.first; it != range.second; ++it)
        indices.push_back(it->second);
    return indices;
}

bool cReplyWorkerThread::GetTopLevelTag(QFile& file, QString& tag)
{
    tag.clear();
    if (!file.seek(0))
        return false;
    QXmlStreamReader reader(&file);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement) {
            tag = reader.name().toString();
            return file.seek(0);
        }
    }
    return false;
}

void cReplyWorkerThread::GetDataUpToLayouts(QFile& file, QStringList& head)
{
    QByteArray line;
    for (;;) {
        const qint64 start = file.pos();
        if (!ReadLine(file, line))
            return;
        const QString text = LineText(line);
        if (Matches(kLayoutsLinePattern, text)) {
            file.seek(start);
            return;
        }
        head.append(text);
    }
}

void cReplyWorkerThread::AddUnitIpAddressesAndRemovePasswords(QStringList& head)
{
    const std::map<QString, QString> addresses = FoundUnitAddresses();
    const QRegularExpression unitLine(QString::fromLatin1(kUnitLinePattern),
                                      QRegularExpression::DotMatchesEverythingOption);
    // Unit lines the rewrite does not take (the password first, or the element on several
    // lines) must not hand a unit's administrator password to a runner either.
    const QRegularExpression password = PasswordAttribute();
    for (QString& line : head) {
        const QRegularExpressionMatch match = unitLine.match(line);
        if (!match.hasMatch()) {
            line.remove(password);
            continue;
        }
        // Another element on the same line keeps its password in the captures: removed too (a
        // line of one Unit element keeps the rewrite's bytes).
        const QString before = match.captured(1).remove(password);
        const QString after = match.captured(3).remove(password);
        const QString rest = match.captured(4).remove(password);
        const auto found = addresses.find(match.captured(2));
        if (found != addresses.end() && !found->second.isEmpty())
            line = before + match.captured(2) + after + QStringLiteral(" unitFinderIpAddress=\"") + found->second +
                   QStringLiteral("\" ") + rest;
        else
            line = before + match.captured(2) + after + rest;
    }
}

void cReplyWorkerThread::GetLayoutData(QFile& file, UBYTE deviceType, const std::string& user, QByteArray& layoutData,
                                       std::set<int>& resourceIds, std::list<int>& layoutIndices) const
{
    QByteArray line;
    ReadLine(file, line);
    QString layoutsLine = LineText(line);
    // A document without line breaks puts its Units on this line: no password leaves with it.
    layoutsLine.remove(PasswordAttribute());
    layoutData += layoutsLine.toUtf8();
    if (Matches(kNoLayoutsPattern, layoutsLine))
        return;

    bool orientation1 = false;
    bool orientation2 = false;
    int layoutIndex = 0;
    while (ReadLine(file, line)) {
        const QString text = LineText(line);
        if (Matches(kLayoutsEndPattern, text)) {
            layoutData += text.toUtf8();
            return;
        }
        QByteArray layout;
        if (Matches(kOneLineLayoutPattern, text)) {
            layout = line;
        } else if (Matches(kLayoutStartPattern, text)) {
            layout = line;
            while (ReadLine(file, line)) {
                layout += line;
                if (Matches(kLayoutEndPattern, LineText(line)))
                    break;
            }
        } else {
            continue;
        }
        int orientation = 0;
        if (DoesLayoutDataMatch(layout, deviceType, user, orientation)) {
            AppendResourceIds(layout, resourceIds);
            layoutData += layout;
            layoutIndices.push_back(layoutIndex);
            if (orientation == 0) {
                orientation1 = true;
                orientation2 = true;
            } else if (orientation == 1) {
                orientation1 = true;
            } else if (orientation == 2) {
                orientation2 = true;
            }
            if (deviceType == DEVICE_DESKTOP || (orientation1 && orientation2)) {
                layoutData += kEndOfLayouts;
                return;
            }
        }
        ++layoutIndex;
    }
}

bool cReplyWorkerThread::DoesLayoutDataMatch(const QByteArray& layout, UBYTE deviceType, const std::string& user,
                                             int& orientation) const
{
    UWORD scene;
    std::string sceneName;
    {
        std::lock_guard<std::mutex> lock(mSceneMutex);
        scene = mCurrentSceneNumber;
        sceneName = mCurrentSceneName;
    }
    QXmlStreamReader reader(layout);
    while (!reader.atEnd() && reader.readNext() != QXmlStreamReader::StartElement) { }
    if (!reader.isStartElement())
        return false;

    const QString userName = QString::fromUtf8(user.data(), int(user.size()));
    bool userMatch = false;
    bool deviceMatch = false;
    bool sceneMatch = false;
    for (const QXmlStreamAttribute& attribute : reader.attributes()) {
        const QStringRef name = attribute.name();
        const QStringRef value = attribute.value();
        if (name == QLatin1String("allUsers")) {
            if (value.toInt() != 0)
                userMatch = true;
        } else if (name == QLatin1String("users")) {
            if (!userMatch) {
                const QVector<QStringRef> parts = value.split(QLatin1Char(','), Qt::KeepEmptyParts);
                for (const QStringRef& part : parts) {
                    if (part == userName)
                        userMatch = true;
                }
            }
        } else if (name == QLatin1String("desktop")) {
            if (value.toInt() != 0 && deviceType == DEVICE_DESKTOP)
                deviceMatch = true;
        } else if (name == QLatin1String("phone")) {
            if (value.toInt() != 0 && deviceType == DEVICE_PHONE)
                deviceMatch = true;
        } else if (name == QLatin1String("tablet")) {
            if (value.toInt() != 0 && deviceType == DEVICE_TABLET)
                deviceMatch = true;
        } else if (name == QLatin1String("orientation")) {
            orientation = value.toInt();
        } else if (name == QLatin1String("allScenes")) {
            if (value.toInt() != 0)
                sceneMatch = true;
        } else if (name == QLatin1String("scenes")) {
            if (!sceneMatch)
                sceneMatch = SceneInSceneString(value.toString().toStdString(), scene, sceneName);
        }
    }
    return userMatch && deviceMatch && sceneMatch;
}

void cReplyWorkerThread::AppendResourceIds(const QByteArray& layout, std::set<int>& resourceIds)
{
    int start = 0;
    while (start < layout.size()) {
        int end = layout.indexOf('\n', start);
        end = end < 0 ? layout.size() : end + 1;
        const QString text = LineText(layout.mid(start, end - start));
        start = end;
        if (Matches(kWidgetPattern, text))
            AppendWidgetResourceIds(text, resourceIds);
    }
}

void cReplyWorkerThread::AppendWidgetResourceIds(const QString& line, std::set<int>& resourceIds)
{
    // The matches of ([a-zA-Z]*[Rr]esourceId)="([0-9]*)" from left to right, found from each
    // esourceId=" rather than by the expression itself, whose letter run is retried from every
    // letter of a long run (quadratic in a long line of an uploaded document).
    static const QString kTail = QStringLiteral("esourceId=\"");
    for (int at = line.indexOf(kTail, 1); at != -1; at = line.indexOf(kTail, at + 1)) {
        const QChar r = line.at(at - 1);
        if (r != QLatin1Char('R') && r != QLatin1Char('r'))
            continue;
        int digits = at + kTail.size();
        int digitsEnd = digits;
        while (digitsEnd < line.size() && line.at(digitsEnd) >= QLatin1Char('0') &&
               line.at(digitsEnd) <= QLatin1Char('9'))
            ++digitsEnd;
        if (digitsEnd >= line.size() || line.at(digitsEnd) != QLatin1Char('"'))
            continue;
        bool ok = false;
        const int id = line.midRef(digits, digitsEnd - digits).toInt(&ok);
        if (ok)
            resourceIds.insert(id);
        at = digitsEnd;
    }
}

qint64 cReplyWorkerThread::GetResourceSeekPositionsAndLength(QFile& file, std::set<int> resourceIds,
                                                             std::list<qint64>& positions)
{
    QRegExp resource(QString::fromLatin1(kResourcePattern));
    qint64 total = 0;
    QByteArray line;
    while (!resourceIds.empty()) {
        const qint64 start = file.pos();
        if (!ReadLine(file, line))
            break;
        if (resource.indexIn(LineText(line)) == -1)
            continue;
        bool ok = false;
        const int id = resource.cap(1).toInt(&ok);
        if (ok && resourceIds.erase(id) != 0) {
            positions.push_back(start);
            total += line.size();
        }
    }
    return total;
}

bool cReplyWorkerThread::SceneInSceneString(const std::string& scenes, UWORD scene, const std::string& sceneName) const
{
    const QString text = QString::fromUtf8(scenes.data(), int(scenes.size()));
    QRegExp token(QString::fromLatin1(kSceneTokenPattern));
    QRegExp number(QStringLiteral("\\d+"));
    for (int at = token.indexIn(text, 0); at != -1; at = token.indexIn(text, at + qMax(1, token.matchedLength()))) {
        const QString found = token.cap(1);
        if (found.startsWith(QLatin1Char('"'))) {
            QRegExp wildcard(found.mid(1, found.size() - 2), Qt::CaseSensitive, QRegExp::WildcardUnix);
            if (wildcard.exactMatch(QString::fromUtf8(sceneName.data(), int(sceneName.size()))))
                return true;
            continue;
        }
        if (scene == kNoScene)
            continue; // no scene recalled: no number matches
        QList<qint64> numbers;
        bool ok = true;
        for (int n = number.indexIn(found, 0); n != -1 && ok; n = number.indexIn(found, n + number.matchedLength()))
            numbers.append(number.cap(0).toLongLong(&ok));
        if (!ok)
            continue;
        if (numbers.size() == 2 && numbers[0] - 1 <= scene && scene < numbers[1])
            return true;
        if (numbers.size() == 1 && numbers[0] == qint64(scene) + 1)
            return true;
    }
    return false;
}

} // namespace CustomController
