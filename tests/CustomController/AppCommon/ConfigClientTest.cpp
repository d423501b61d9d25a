// The editor's configuration client: against the unit's own service in the same framework (seek,
// version check, salted login, download, upload), and with the service's answers made up where a
// reply or notice must be exact (chunks, status codes, token failures, damaged payloads).
#include "CustomController/AppCommon/ConfigClient.h"
#include "tests/CustomController/Global/ConfigServiceSupport.h"
#include "tests/support/TestSupport.h"

#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/VNNetMethods.h"

#include <QtCore/QFile>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace CustomController;
using namespace vntest;

namespace {

// Both the user name and the password are handed to Authenticate in this form: hashed first, then
// written as Base64 text.
std::string Base64Hash(const std::string& text)
{
    return cConfigManager::Hash(QByteArray::fromStdString(text)).toBase64().toStdString();
}

// The 23 letters repeat out of step with the chunk size: 32000 leaves a remainder of 7 on division
// by 23, so the second chunk starts with 'h' where the first starts with 'a'. Lost, repeated or
// swapped chunks therefore change the contents and not just the length.
QByteArray Pattern(int size)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char('a' + i % 23);
    return data;
}

/// The service and a client of it in one framework; the test thread dispatches.
class ConfigClientLocal : public ::testing::Test
{
protected:
    ConfigClientLocal()
        : mScope(false)
        , mPath(mDir.path() + "/CustomControllerConfig.xml")
    {
        // The service gets the path and the address of the mutex, so both members are declared
        // before it and outlive it.
        mService = MakeNetObject<cFakeConfigManager>(mPath, &mFileLock);
        mClient = MakeNetObject<cEditorCustomControllerConfigClient>("SM CC Config Client");
    }
    ~ConfigClientLocal() override
    {
        // The client goes before the service it talks to, and both go while mScope still exists.
        mClient.reset();
        mService.reset();
    }

    /// Delivers queued messages until condition holds (the service's worker sends from its thread).
    bool PollUntil(const std::function<bool()>& condition)
    {
        // Each check first dispatches what is queued and then looks at the condition, so a message
        // that has just arrived counts in the same pass.
        return WaitWithoutEvents([&] {
            cFrameworkScope::PollAll();
            return condition();
        });
    }

    bool SeekAndLogin(const std::string& password = "940653622")
    {
        // A spy records only what is emitted after it was made, so each one is set up before the
        // call that leads to its signal.
        QSignalSpy found(mClient.get(), &cCustomControllerConfigClient::SeekSuccessful);
        {
            // The guard covers just the seek and is released at the end of the block, before
            // PollUntil starts to dispatch.
            cPollLockGuard lock;
            mClient->SeekObject(cCustomControllerConfigClient::kServiceName);
        }
        if (!PollUntil([&] { return found.count() == 1; }))
            return false;
        QSignalSpy ok(mClient.get(), &cCustomControllerConfigClient::Authenticated);
        QSignalSpy refused(mClient.get(), &cCustomControllerConfigClient::AuthenticationFailed);
        mClient->Authenticate(Base64Hash("Admin"), Base64Hash(password));
        // The result is not needed: if neither answer came, ok is still 0 and the login counts as
        // failed, just like a refusal.
        PollUntil([&] { return ok.count() + refused.count() > 0; });
        return ok.count() == 1;
    }

    QByteArray Downloaded()
    {
        // The copy is made under the storage lock and returned, so the caller can compare it
        // without holding the lock.
        std::lock_guard<std::mutex> lock(mClient->StorageLock());
        return mClient->DownloadedConfigData();
    }

    // The order of these members matters. The scope comes first so that it outlives the service
    // and the client, and mDir stands before mPath because the constructor builds the path from
    // it.
    cFrameworkScope mScope;
    QTemporaryDir mDir;
    QString mPath;
    std::mutex mFileLock;
    tNetObjectPtr<cFakeConfigManager> mService;
    tNetObjectPtr<cEditorCustomControllerConfigClient> mClient;
};

TEST_F(ConfigClientLocal, SeeksChecksVersionLogsInSaltedAndDownloadsTheDocument)
{
    ASSERT_TRUE(SeekAndLogin());
    EXPECT_EQ(mClient->ManagerVersion(), 1);

    // No file, then sizes around the chunk: empty, one byte, a full chunk, one past, several.
    for (int size : {-1, 0, 1, 32000, 32001, 70000}) {
        // With size -1 no file has been written yet, and the download still succeeds with an empty
        // document. Size 32001 takes a second chunk for a single byte, and 70000 takes three:
        // 32000, 32000 and 6000.
        const QByteArray document = size < 0 ? QByteArray() : Pattern(size);
        if (size >= 0) {
            // The service was given the same mutex for this file. The file object is declared
            // after the guard, so it is flushed and closed before the mutex is released, and the
            // block ends before the download begins.
            std::lock_guard<std::mutex> lock(mFileLock);
            QFile file(mPath);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(file.write(document), document.size());
        }
        QSignalSpy done(mClient.get(), &cCustomControllerConfigClient::DownloadConfigSuccessful);
        QSignalSpy progress(mClient.get(), &cCustomControllerConfigClient::DownloadProgress);
        mClient->DownloadConfig();
        ASSERT_TRUE(PollUntil([&] { return done.count() == 1; })) << size;
        EXPECT_EQ(Downloaded(), document) << size;
        ASSERT_FALSE(progress.isEmpty());
        // The last progress value is 1 for an empty document too, so a progress display always
        // reaches its end here.
        EXPECT_FLOAT_EQ(progress.last().at(0).toFloat(), 1.0f);
        EXPECT_FALSE(mClient->RequestInProgress());
    }
}

TEST_F(ConfigClientLocal, WrongPasswordIsRefusedWithReasonFive)
{
    // A count of 0 lets matching error traces appear without requiring any.
    cExpectErrorTraces reports(".*", 0);
    EXPECT_FALSE(SeekAndLogin("12345"));
    // Reason 5 tells a refused login from a timeout, since SeekAndLogin answers false to both.
    EXPECT_EQ(mClient->FailureReasonCode(), 5);
}

TEST_F(ConfigClientLocal, ServiceNotFoundGivesReasonTwo)
{
    // Only the client is left, so the seek finds nothing under the service's name.
    mService.reset();
    QSignalSpy failed(mClient.get(), &cCustomControllerConfigClient::SeekFailed);
    {
        cPollLockGuard lock;
        mClient->SeekObject(cCustomControllerConfigClient::kServiceName);
    }
    ASSERT_TRUE(PollUntil([&] { return failed.count() == 1; }));
    EXPECT_EQ(mClient->FailureReasonCode(), 2);
}

/// A client that believes it found the service at (kConnection, kService) and records its sends.
class ConfigClientWire : public ::testing::Test
{
protected:
    // Both ids are made up. The tests deliver the answers themselves and need only a matching
    // connection and source.
    static constexpr UWORD kConnection = 5;
    static constexpr UWORD kService = 77;

    ConfigClientWire()
        : mScope(false)
    {
        mClient = MakeNetObject<cEditorCustomControllerConfigClient>("SM CC Config Client");
        cPollLockGuard lock;
        // The name carries the unit before the slash, as for a service found on another unit; the
        // test of the service in this process uses a name without it.
        mClient->FoundObject("Unit A/Custom Controller Config Manager", kConnection, kService);
        // FoundObject has already sent the seek for the version object. Clearing it here lets the
        // tests count sends from zero.
        mRecorder.Clear();
    }
    ~ConfigClientWire() override { mClient.reset(); }

    // Hands a message straight to the client's entry point on the calling thread, so signals
    // emitted while it is handled have been counted when this returns. Name-param records are the
    // exception: they wait for the event loop. The source is a parameter so that a test can pose
    // as another object.
    void Deliver(UWORD method, const QByteArray& payload, UWORD source = kService)
    {
        cVNNetMessage message;
        message.SetConnectionId(kConnection);
        message.SetDestination(mClient->GetHandle());
        message.SetSource(source);
        message.SetMethod(method);
        message.SetLength(0);
        // An empty payload skips the append and leaves the length at 0. The longest payload, a
        // full chunk of 32000 bytes with its header of 4, fits the UWORD length.
        if (!payload.isEmpty())
            message.AppendDataBufferUBYTES(reinterpret_cast<const UBYTE*>(payload.constData()), UWORD(payload.size()));
        cPollLockGuard lock;
        mClient->EntrypointMessage(message);
    }
    // The second word is the index of the last chunk, not the number of chunks: a document in one
    // piece is 0/0, and the second of two chunks is 1/1.
    static QByteArray Chunk(UWORD index, UWORD last, const QByteArray& data) { return Word(index) + Word(last) + data; }

    cFrameworkScope mScope;
    cSentRecorder mRecorder;
    tNetObjectPtr<cEditorCustomControllerConfigClient> mClient;
};

TEST_F(ConfigClientWire, VersionIsAskedOfTheUnitBeforeTheSlash)
{
    // The constructor's FoundObject started the version seek; it went out before the recorder was
    // cleared, so start a fresh client and watch.
    auto other = MakeNetObject<cEditorCustomControllerConfigClient>("Other Client");
    mRecorder.Clear();
    {
        cPollLockGuard lock;
        other->FoundObject("Unit A/Custom Controller Config Manager", kConnection, kService);
    }
    // The whole record is searched, so the order of the sends does not matter. The unit's prefix
    // has to come from the name that was found; without it the seek would not name the unit.
    bool askedUnitA = false;
    for (const sSent& sent : mRecorder.Sent())
        askedUnitA = askedUnitA || sent.payload.contains("Unit A/Custom Controller Manager Version");
    other.reset();
    EXPECT_TRUE(askedUnitA);
}

TEST_F(ConfigClientWire, DownloadReportsProgressAndEndsOnTheLastChunk)
{
    QSignalSpy progress(mClient.get(), &cCustomControllerConfigClient::DownloadProgress);
    QSignalSpy done(mClient.get(), &cCustomControllerConfigClient::DownloadConfigSuccessful);
    mClient->DownloadConfig();
    ASSERT_EQ(mRecorder.Sent().size(), 1u);
    EXPECT_EQ(mRecorder.Sent()[0].method, M_GET_FULL_CONFIG);
    EXPECT_EQ(mRecorder.Sent()[0].destination, kService);

    // Exactly two full chunks. Progress is the number received over the total, so it goes from 1/2
    // to 2/2, and the download completes on the second chunk although that one is full as well.
    const QByteArray document = Pattern(64000);
    Deliver(M_REPLY_OK, Chunk(0, 1, document.left(32000)));
    EXPECT_EQ(done.count(), 0);
    Deliver(M_REPLY_OK, Chunk(1, 1, document.mid(32000)));
    ASSERT_EQ(done.count(), 1);
    ASSERT_EQ(progress.count(), 2);
    EXPECT_FLOAT_EQ(progress[0][0].toFloat(), 0.5f);
    EXPECT_FLOAT_EQ(progress[1][0].toFloat(), 1.0f);
    // The guard keeps the storage locked while the test compares the data in place; it is released
    // at the end of the test body, before the fixture destroys the client.
    std::lock_guard<std::mutex> lock(mClient->StorageLock());
    EXPECT_EQ(mClient->DownloadedConfigData(), document);
}

TEST_F(ConfigClientWire, RepliesFromOthersOrWithoutARequestGoPast)
{
    QSignalSpy done(mClient.get(), &cCustomControllerConfigClient::DownloadConfigSuccessful);
    QSignalSpy failed(mClient.get(), &cCustomControllerConfigClient::DownloadConfigFailed);
    // No request: a chunk is nobody's.
    Deliver(M_REPLY_OK, Chunk(0, 0, "x"));
    mClient->DownloadConfig();
    // Another object's reply must not complete the download.
    Deliver(M_REPLY_OK, Chunk(0, 0, "x"), kService + 1);
    // The stray reply neither completes nor fails the download. The request stays open for the
    // answer of the service itself.
    EXPECT_EQ(done.count() + failed.count(), 0);
    EXPECT_TRUE(mClient->RequestInProgress());
}

TEST_F(ConfigClientWire, DamagedChunksEndTheDownload)
{
    // Outside input: a header cut short, an index past the last, a short chunk before the last.
    const QByteArray cases[] = {QByteArray("\x00", 1), Chunk(2, 1, "x"), Chunk(0, 1, "short")};
    for (const QByteArray& payload : cases) {
        cExpectErrorTraces report(".*Damaged configuration chunk.*");
        QSignalSpy failed(mClient.get(), &cCustomControllerConfigClient::DownloadConfigFailed);
        // The cases share one client, so each pass also shows that a failed download can be asked
        // for again at once.
        mClient->DownloadConfig();
        Deliver(M_REPLY_OK, payload);
        EXPECT_EQ(failed.count(), 1) << payload.toHex().constData();
        EXPECT_EQ(mClient->FailureReasonCode(), 4);
        EXPECT_FALSE(mClient->RequestInProgress());
    }
}

// Outside input: chunks that are each well formed but do not come 0, 1, ..., last (a first chunk
// past 0, a gap, a repeat, a changed last index, and the rest of a download that ended on a
// damaged chunk arriving after the retry asked again) end the download; none is reported whole.
TEST_F(ConfigClientWire, ChunksOutOfSequenceEndTheDownload)
{
    const QByteArray full = Pattern(32000);
    // Its index is the one expected after chunk 0, so it is the length that ends the download and
    // not the sequence.
    const QByteArray damaged = Chunk(1, 2, "short");
    struct sCase
    {
        const char* what;
        std::vector<QByteArray> chunks; // an empty entry asks for the download again
    };
    // In the last case chunk 0/2 is accepted, the short 1/2 ends the download and the empty entry
    // asks again. The client then waits for index 0, so the late 2/2 of the first attempt ends the
    // second one. In the repeat case the second 0/1 ends the download, and the 1/1 after it finds
    // no request.
    const sCase cases[] = {
        {"first chunk past 0", {Chunk(1, 1, "tail")}},
        {"a gap", {Chunk(0, 2, full), Chunk(2, 2, "tail")}},
        {"a repeat", {Chunk(0, 1, full), Chunk(0, 1, full), Chunk(1, 1, "tail")}},
        {"the last index changed", {Chunk(0, 2, full), Chunk(1, 1, "tail")}},
        {"the rest of an ended download", {Chunk(0, 2, full), damaged, QByteArray(), Chunk(2, 2, "tail")}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        cExpectErrorTraces report(".*(out of sequence|Damaged configuration chunk).*");
        QSignalSpy done(mClient.get(), &cCustomControllerConfigClient::DownloadConfigSuccessful);
        QSignalSpy failed(mClient.get(), &cCustomControllerConfigClient::DownloadConfigFailed);
        mClient->DownloadConfig();
        for (const QByteArray& chunk : c.chunks) {
            if (chunk.isEmpty())
                mClient->DownloadConfig();
            else
                Deliver(M_REPLY_OK, chunk);
        }
        EXPECT_EQ(done.count(), 0);
        // At least one failure and not exactly one, because the last case fails twice: on the
        // damaged chunk and on the late one after the retry.
        EXPECT_GE(failed.count(), 1);
        EXPECT_EQ(mClient->FailureReasonCode(), 4);
        EXPECT_FALSE(mClient->RequestInProgress());
    }
    // In order, the same chunks make the document.
    QSignalSpy done(mClient.get(), &cCustomControllerConfigClient::DownloadConfigSuccessful);
    // The document has to be exactly these three chunks, 64004 bytes; anything kept from the
    // failed attempts above would show in the comparison.
    mClient->DownloadConfig();
    Deliver(M_REPLY_OK, Chunk(0, 2, full));
    Deliver(M_REPLY_OK, Chunk(1, 2, full));
    Deliver(M_REPLY_OK, Chunk(2, 2, "tail"));
    ASSERT_EQ(done.count(), 1);
    std::lock_guard<std::mutex> lock(mClient->StorageLock());
    EXPECT_EQ(mClient->DownloadedConfigData(), full + full + "tail");
}

// Outside input: a download passing what the service ever stores ends at that size (its chunks
// could carry 2 GB); one of exactly that size is whole.
TEST_F(ConfigClientWire, ADownloadPastTheServicesLargestDocumentEnds)
{
    const QByteArray full = Pattern(kChunkDataSize);
    // The limit of 67108864 bytes divides into 2097 chunks of 32000 and a rest of 4864, so the
    // rest travels as the chunk with index 2097. One byte more in that chunk takes the document
    // past the limit.
    const int fullChunks = int(kMaxConfigDocumentBytes / kChunkDataSize);
    const QByteArray rest = Pattern(int(kMaxConfigDocumentBytes % kChunkDataSize));
    struct sCase
    {
        const char* what;
        QByteArray lastChunk;
        bool whole;
    };
    const sCase cases[] = {{"the largest document", rest, true}, {"one byte more", rest + "x", false}};
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The report is required only in the case that passes the limit.
        cExpectErrorTraces report(".*Downloaded configuration passes 67108864 bytes.*", c.whole ? 0 : 1);
        QSignalSpy done(mClient.get(), &cCustomControllerConfigClient::DownloadConfigSuccessful);
        QSignalSpy failed(mClient.get(), &cCustomControllerConfigClient::DownloadConfigFailed);
        mClient->DownloadConfig();
        for (int index = 0; index < fullChunks; ++index)
            Deliver(M_REPLY_OK, Chunk(UWORD(index), UWORD(fullChunks), full));
        Deliver(M_REPLY_OK, Chunk(UWORD(fullChunks), UWORD(fullChunks), c.lastChunk));
        EXPECT_EQ(done.count(), c.whole ? 1 : 0);
        EXPECT_EQ(failed.count(), c.whole ? 0 : 1);
        // The guard belongs to the loop body, so the storage is unlocked again before the next
        // case feeds its chunks.
        std::lock_guard<std::mutex> lock(mClient->StorageLock());
        // Holds for both cases: a download that is refused must not leave more than the limit in
        // storage either.
        EXPECT_LE(qint64(mClient->DownloadedConfigData().size()), kMaxConfigDocumentBytes);
        if (c.whole) {
            EXPECT_EQ(qint64(mClient->DownloadedConfigData().size()), kMaxConfigDocumentBytes);
        }
    }
}

TEST_F(ConfigClientWire, UploadSendsEveryChunkAtOnceAndStatusSetsTheReason)
{
    // One byte past a full chunk gives two sends with last index 1, the second carrying a single
    // byte. Both are recorded before any answer is delivered. This upload never gets a status, and
    // the client still accepts the next one.
    ASSERT_TRUE(mClient->UploadConfig(Pattern(32001)));
    const std::vector<sSent> sent = mRecorder.Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].method, M_STORE_CONFIG);
    EXPECT_EQ(sent[0].payload.left(4), Word(0) + Word(1));
    EXPECT_EQ(sent[0].payload.size(), 4 + 32000);
    EXPECT_EQ(sent[1].payload, Word(1) + Word(1) + Pattern(32001).right(1));

    struct sCase
    {
        UWORD status;
        bool success;
        int reason;
    };
    // Each status ends the upload that its pass has just opened and sets the reason the user
    // interface can read: 6 for an upload already running, 4 for a document that could not be
    // parsed. The 0 in the successful row is not compared.
    const sCase cases[] = {
        {STATUS_OK, true, 0}, {STATUS_UPLOAD_IN_PROGRESS, false, 6}, {STATUS_PARSE_FAILED, false, 4}};
    for (const sCase& c : cases) {
        QSignalSpy ok(mClient.get(), &cCustomControllerConfigClient::UploadConfigSuccessful);
        QSignalSpy failed(mClient.get(), &cCustomControllerConfigClient::UploadConfigFailed);
        mRecorder.Clear();
        ASSERT_TRUE(mClient->UploadConfig(QByteArray()));
        ASSERT_EQ(mRecorder.Sent().size(), 1u);
        EXPECT_EQ(mRecorder.Sent()[0].payload, Word(0) + Word(0)); // empty: one chunk 0/0
        Deliver(M_MANAGER_STATUS, Word(c.status));
        EXPECT_EQ(ok.count(), c.success ? 1 : 0) << c.status;
        EXPECT_EQ(failed.count(), c.success ? 0 : 1) << c.status;
        if (!c.success) {
            EXPECT_EQ(mClient->FailureReasonCode(), c.reason);
        }
    }
    // A status with no upload open changes nothing.
    cExpectErrorTraces report(".*M_MANAGER_STATUS received when no upload in progress.*");
    // The loop's last upload was closed by its own status, so none is open when this one arrives.
    // It has to be reported without a second failure signal.
    QSignalSpy any(mClient.get(), &cCustomControllerConfigClient::UploadConfigFailed);
    Deliver(M_MANAGER_STATUS, Word(1));
    EXPECT_EQ(any.count(), 0);
}

TEST_F(ConfigClientWire, RunnerDownloadsQueueUntilTheFirstIsProcessed)
{
    mClient->DownloadRunnerConfig(DEVICE_TABLET, {9, 2, 5});
    // Asked while the first runner download is still open, so it has to wait: only one request
    // appears in the record.
    mClient->DownloadRunnerConfig(DEVICE_PHONE, {1});
    std::vector<sSent> sent = mRecorder.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, M_GET_RUNNER_CONFIG);
    // The payload is one byte for the device, the number of ids and then the ids. Given as 9, 2, 5
    // they go out in ascending order: 2, 5, 9.
    EXPECT_EQ(sent[0].payload, QByteArray(1, char(DEVICE_TABLET)) + Word(3) + Word(2) + Word(5) + Word(9));
    Deliver(M_REPLY_OK, Chunk(0, 0, "doc"));
    // The reply completes the first download but does not release the second. That takes
    // SetDownloadHasBeenProcessed, which the reader of the first document calls when it has
    // finished with it.
    EXPECT_EQ(mRecorder.Sent().size(), 1u);
    mClient->SetDownloadHasBeenProcessed();
    sent = mRecorder.Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].payload, QByteArray(1, char(DEVICE_PHONE)) + Word(1) + Word(1));
}

TEST_F(ConfigClientWire, LoginTokenRepliesAndFailures)
{
    struct sCase
    {
        UWORD method;
        QByteArray payload;
        bool token;
        int code;
        std::string unit;
        std::string fallback;
    };
    const QByteArray token(64, '\x5a');
    // A token reply is 64 bytes followed by the unit's name. A failure is a code word, the unit's
    // name and a fallback text, which is passed on for code 4; for code 2 it is dropped although
    // the payload carries it. The lengths are given explicitly because a plain literal would end
    // at its first NUL: 7 + 9 = 16.
    const sCase cases[] = {
        {M_REPLY_OK, token + QByteArray("Unit B\0", 7), true, 0, "Unit B", ""},
        {M_REPLY_FAIL, Word(FAIL_NO_TOKEN_SUPPORT) + QByteArray("Unit B\0hashtext\0", 16), false, 4, "Unit B",
         "hashtext"},
        {M_REPLY_FAIL, Word(FAIL_UNIT_NOT_REACHABLE) + QByteArray("Unit B\0hashtext\0", 16), false, 2, "Unit B", ""},
    };
    for (const sCase& c : cases) {
        QSignalSpy got(mClient.get(), &cCustomControllerConfigClient::LoginTokenReceived);
        QSignalSpy failed(mClient.get(), &cCustomControllerConfigClient::LoginTokenFailure);
        mRecorder.Clear();
        mClient->RequestLoginToken("Unit B", "10.0.0.2");
        ASSERT_EQ(mRecorder.Sent().size(), 1u);
        // The literal is split after \0 because the digits that follow would otherwise be read as
        // part of one octal escape.
        EXPECT_EQ(mRecorder.Sent()[0].payload, QByteArray("Unit B\0"
                                                          "10.0.0.2\0",
                                                          16));
        Deliver(c.method, c.payload);
        if (c.token) {
            ASSERT_EQ(got.count(), 1);
            EXPECT_EQ(got[0][0].toByteArray(), token);
            EXPECT_EQ(got[0][1].value<std::string>(), c.unit);
        } else {
            ASSERT_EQ(failed.count(), 1);
            // The code arrives as an enum inside a QVariant and is turned into an int to compare
            // it with the table.
            EXPECT_EQ(int(failed[0][0].value<eReplyFailureCodes>()), c.code);
            EXPECT_EQ(failed[0][1].value<std::string>(), c.unit);
            EXPECT_EQ(failed[0][2].value<std::string>(), c.fallback);
        }
        EXPECT_FALSE(mClient->RequestInProgress());
    }
}

TEST_F(ConfigClientWire, NoSaltedLoginMeansNoCredentialsSent)
{
    // The unit has no version object (manager version -1): the plain login would hand out the
    // unsalted hashes, which work as credentials anywhere. Refused unless the owner allows it.
    cExpectErrorTraces report(".*credentials not sent.*");
    QSignalSpy refused(mClient.get(), &cCustomControllerConfigClient::AuthenticationFailed);
    mClient->Authenticate(Base64Hash("Admin"), Base64Hash("940653622"));
    EXPECT_EQ(refused.count(), 1);
    EXPECT_EQ(mClient->FailureReasonCode(), 5);
    // Not even the user name may go out: the record holds no send at all since the constructor
    // cleared it.
    EXPECT_TRUE(mRecorder.Sent().empty());

    // The second argument is the owner's permission for the plain login. With it, the same lack of
    // a version object no longer stops Authenticate.
    auto plain = MakeNetObject<cEditorCustomControllerConfigClient>("Plain Client", true);
    {
        cPollLockGuard lock;
        plain->FoundObject("Custom Controller Config Manager", kConnection, kService);
    }
    mRecorder.Clear();
    plain->Authenticate("user", "pass");
    ASSERT_EQ(mRecorder.Sent().size(), 1u);
    // The plain login sends both strings just as they were given, each with its NUL: 4 + 1 + 4 + 1
    // = 10 bytes. Hashing is up to the caller.
    EXPECT_EQ(mRecorder.Sent()[0].payload, QByteArray("user\0pass\0", 10));
}

TEST_F(ConfigClientWire, LostConnectionEndsTheDownloadOrUpload)
{
    // The signal shares its name with the method taking a connection id that is called below, so
    // the overload without arguments has to be picked.
    QSignalSpy terminated(mClient.get(), QOverload<>::of(&cCustomControllerConfigClient::ConnectionTerminated));
    QSignalSpy downloadFailed(mClient.get(), &cCustomControllerConfigClient::DownloadConfigFailed);
    QSignalSpy uploadFailed(mClient.get(), &cCustomControllerConfigClient::UploadConfigFailed);
    {
        cPollLockGuard lock;
        mClient->ConnectionTerminated(kConnection + 1, true); // not the service's: ignored
    }
    EXPECT_EQ(terminated.count(), 0);
    mClient->DownloadConfig();
    {
        cPollLockGuard lock;
        mClient->ConnectionTerminated(kConnection, true);
    }
    EXPECT_EQ(terminated.count(), 1);
    // Only the request that was open fails. No upload was running, so its failure signal stays
    // silent, and reason 3 stands for the lost connection.
    EXPECT_EQ(downloadFailed.count(), 1);
    EXPECT_EQ(uploadFailed.count(), 0);
    EXPECT_EQ(mClient->FailureReasonCode(), 3);
}

/// A runner widget: records what reaches it.
class cListener : public cVNNetWidgetClientInterface
{
public:
    void NetObjectNameAndParameterReceived(UWORD status, const tNameParamEntries& entries) override
    {
        // Records are kept in the order of the calls. The client is given a plain pointer to the
        // listener, so the tests take each one off the client before it goes out of scope; as a
        // local it ends before the fixture's client.
        mReceived.emplace_back(status, entries);
    }
    std::vector<std::pair<UWORD, tNameParamEntries>> mReceived;
};

QByteArray Entry(const char* name, UWORD method)
{
    // One entry is the name, its NUL and the method word, so "Mixer" takes 5 + 1 + 2 = 8 bytes.
    return QByteArray(name) + '\0' + Word(method);
}

// Builds a name-param reply: the request id in four bytes with the high byte first, status, number
// of entries, then the entries. The count is passed separately and not derived, so a test can make
// it disagree with the entries.
QByteArray Reply(ULONG id, UWORD status, const QByteArray& entries, UWORD count)
{
    QByteArray payload;
    for (int shift = 24; shift >= 0; shift -= 8)
        payload.append(char((id >> shift) & 0xFF));
    return payload + Word(status) + Word(count) + entries;
}

// Adds to the wire fixture what the subscription tests compare: the sends as pairs of method and
// payload, and builders for the expected payloads.
class ConfigClientSubscriptions : public ConfigClientWire
{
protected:
    /// The 259 and 261 sent since the last call, as (method, payload).
    std::vector<std::pair<UWORD, QByteArray>> Sends()
    {
        std::vector<std::pair<UWORD, QByteArray>> sends;
        for (const sSent& sent : mRecorder.Sent()) {
            // The address is checked here once for all the tests that use this: requests and
            // forgets go to the service over its own connection.
            EXPECT_EQ(sent.destination, kService);
            EXPECT_EQ(sent.connectionId, kConnection);
            sends.emplace_back(sent.method, sent.payload);
        }
        // Taking the sends also clears the record, so each comparison covers just the steps since
        // the previous one, and an empty result means that nothing was sent in between.
        mRecorder.Clear();
        return sends;
    }
    static QByteArray Request(ULONG id, const char* path)
    {
        // A request is the four id bytes, borrowed from the front of a reply, then the path and
        // its NUL. "Input 1/Gain" has 12 characters and gives 17 bytes.
        return Reply(id, 0, QByteArray(), 0).left(4) + path + '\0';
    }
    // A forget names the path alone, without an id, since it ends the path for the whole client
    // and not for one request.
    static QByteArray Text(const char* path) { return QByteArray(path) + '\0'; }
    using tSends = std::vector<std::pair<UWORD, QByteArray>>;
};

TEST_F(ConfigClientSubscriptions, RequestsCarryRisingIdsAndTheLastListenerOfAPathForgetsIt)
{
    cListener first, second, third;
    // Two listeners of one path still make two requests, with ids 0 and 1, so each gets a reply of
    // its own.
    mClient->RequestNetObjectNameAndParameter("Input 1/Gain", &first);
    mClient->RequestNetObjectNameAndParameter("Input 1/Gain", &second);
    EXPECT_EQ(Sends(), (tSends{{M_REQUEST_NAME_PARAM, Request(0, "Input 1/Gain")},
                               {M_REQUEST_NAME_PARAM, Request(1, "Input 1/Gain")}}));
    EXPECT_EQ(Request(1, "Input 1/Gain").size(), int(std::string("Input 1/Gain").size()) + 5);
    EXPECT_EQ(mClient->CurrentRequest(), 0) << "name-param requests run beside the current request";

    // The path stays needed while one listener holds it.
    mClient->RemoveNetObjectNameAndParameterListener(&first);
    EXPECT_TRUE(Sends().empty());
    // A listener that asks for another path leaves the old one first.
    mClient->RequestNetObjectNameAndParameter("Zone 1/Mute", &second);
    EXPECT_EQ(Sends(),
              (tSends{{M_FORGET_NAME_PARAM, Text("Input 1/Gain")}, {M_REQUEST_NAME_PARAM, Request(2, "Zone 1/Mute")}}));
    mClient->RequestNetObjectNameAndParameter("Zone 1/Mute", &third);
    // The third listener joined before this removal, so the path is still needed and no forget
    // follows. It goes out when the third one leaves.
    mClient->RemoveNetObjectNameAndParameterListener(&second);
    mClient->RemoveNetObjectNameAndParameterListener(&second); // nothing left to remove
    EXPECT_EQ(Sends(), (tSends{{M_REQUEST_NAME_PARAM, Request(3, "Zone 1/Mute")}}));
    mClient->RemoveNetObjectNameAndParameterListener(&third);
    EXPECT_EQ(Sends(), (tSends{{M_FORGET_NAME_PARAM, Text("Zone 1/Mute")}}));
}

TEST_F(ConfigClientSubscriptions, RepliesReachTheirListenerAndUpdatesEveryListenerOfThePath)
{
    cFakeConnectionTable table;
    // With the host registered for this connection, "Mixer" in a record reaches the listener as
    // "Unit A/Mixer".
    table.AddHost("Unit A", kConnection);
    cListener a, b, c, gone;
    mClient->RequestNetObjectNameAndParameter("Mixer/Gain", &a);    // id 0
    mClient->RequestNetObjectNameAndParameter("Mixer/Gain", &b);    // id 1
    mClient->RequestNetObjectNameAndParameter("Mixer/Gain", &gone); // id 2
    // The request with id 2 was already sent, so its reply can still come and has to find no
    // listener.
    mClient->RemoveNetObjectNameAndParameterListener(&gone);
    mClient->RequestNetObjectNameAndParameter("Mixer/Gain", &c); // id 3

    // Delivered on this thread, from the event loop: the records wait in the queues until then.
    Deliver(M_NAME_PARAM_REPLY, Reply(1, 0, Entry("Mixer", 28672), 1));
    Deliver(M_NAME_PARAM_REPLY, Reply(2, 0, Entry("Mixer", 1), 1)); // its listener went
    EXPECT_TRUE(b.mReceived.empty());
    ASSERT_TRUE(ProcessPostedEvents());
    ASSERT_EQ(b.mReceived.size(), 1u);
    EXPECT_EQ(b.mReceived[0].first, 0);
    EXPECT_EQ(b.mReceived[0].second, (tNameParamEntries{{"Unit A/Mixer", 28672}}));
    // The other listeners hold the same path, but a reply belongs to the one whose request carried
    // its id.
    EXPECT_TRUE(a.mReceived.empty() && c.mReceived.empty() && gone.mReceived.empty());
    // A reply is delivered once: the same id again reaches nobody.
    Deliver(M_NAME_PARAM_REPLY, Reply(1, 0, Entry("Mixer", 28672), 1));
    ASSERT_TRUE(ProcessPostedEvents());
    EXPECT_EQ(b.mReceived.size(), 1u);

    const tNameParamEntries moved{{"Unit A/Mixer", 4100}, {"Unit A/Input 2", 4096}};
    // An update carries the path instead of an id, then status, count and entries. It reaches the
    // listeners of that path whether or not their own reply has come: for a and c it is the first
    // record, for b the second.
    Deliver(M_NAME_PARAM_UPDATE,
            QByteArray("Mixer/Gain") + '\0' + Word(0) + Word(2) + Entry("Mixer", 4100) + Entry("Input 2", 4096));
    Deliver(M_NAME_PARAM_UPDATE, QByteArray("Other") + '\0' + Word(1) + Word(0));
    ASSERT_TRUE(ProcessPostedEvents());
    for (cListener* listener : {&a, &c}) {
        ASSERT_EQ(listener->mReceived.size(), 1u);
        EXPECT_EQ(listener->mReceived[0].second, moved);
    }
    ASSERT_EQ(b.mReceived.size(), 2u);
    EXPECT_EQ(b.mReceived[1].second, moved);
    EXPECT_TRUE(gone.mReceived.empty());

    // Damaged records (outside input) are reported and never queued.
    cExpectErrorTraces reports(".*Damaged name-param.*", 3);
    // Id 0 is still unanswered, so a record wrongly accepted would show up as a second one at
    // listener a. The first announces two entries and holds one, the second has a byte left over
    // after its entry, and the third is a path without its NUL.
    Deliver(M_NAME_PARAM_REPLY, Reply(0, 0, Entry("Mixer", 1), 2));
    Deliver(M_NAME_PARAM_REPLY, Reply(0, 0, Entry("Mixer", 1), 1) + "x");
    Deliver(M_NAME_PARAM_UPDATE, QByteArray("Mixer/Gain"));
    ASSERT_TRUE(ProcessPostedEvents());
    EXPECT_TRUE(a.mReceived.size() == 1u && c.mReceived.size() == 1u);
    mClient->RemoveNetObjectNameAndParameterListener(&a);
    mClient->RemoveNetObjectNameAndParameterListener(&b);
    mClient->RemoveNetObjectNameAndParameterListener(&c);
}

// A widget may end another's subscription from within its own call (a page closing its widgets):
// the removed one, which may be gone by then, is not called with the rest of the update.
TEST_F(ConfigClientSubscriptions, AWidgetRemovedDuringAnUpdateIsNotCalled)
{
    struct cRemover : cListener
    {
        void NetObjectNameAndParameterReceived(UWORD status, const tNameParamEntries& entries) override
        {
            cListener::NetObjectNameAndParameterReceived(status, entries);
            // Calls back into the client from inside a delivery, so the client has to cope with
            // its listeners changing while it hands out an update.
            for (cVNNetWidgetClientInterface* other : mOthers)
                mClient->RemoveNetObjectNameAndParameterListener(other);
        }
        cCustomControllerConfigClient* mClient = nullptr;
        std::vector<cVNNetWidgetClientInterface*> mOthers;
    };
    cRemover first, second;
    first.mClient = second.mClient = mClient.get();
    // Each removes the other, so the test does not depend on which one the client calls first:
    // exactly one record arrives in either order.
    first.mOthers = {&second};
    second.mOthers = {&first};
    mClient->RequestNetObjectNameAndParameter("Mixer/Gain", &first);
    mClient->RequestNetObjectNameAndParameter("Mixer/Gain", &second);
    Deliver(M_NAME_PARAM_UPDATE, QByteArray("Mixer/Gain") + '\0' + Word(0) + Word(1) + Entry("Mixer", 1));
    ASSERT_TRUE(ProcessPostedEvents());
    EXPECT_EQ(first.mReceived.size() + second.mReceived.size(), 1u) << "the first called removed the other";
    mClient->RemoveNetObjectNameAndParameterListener(&first);
    mClient->RemoveNetObjectNameAndParameterListener(&second);
}

TEST_F(ConfigClientSubscriptions, TheServiceInThisProcessGivesBareNames)
{
    auto local = MakeNetObject<cEditorCustomControllerConfigClient>("Local Client");
    {
        cPollLockGuard lock;
        // Connection 0 stands for this process. The fixture's client was found at kConnection, so
        // the test needs a client of its own.
        local->FoundObject("Custom Controller Config Manager", 0, kService);
    }
    cListener listener;
    local->RequestNetObjectNameAndParameter("Mixer/Gain", &listener);
    // Built by hand because Deliver addresses the fixture's client and its connection. The id in
    // the reply is 0, since this client counts its own requests.
    cVNNetMessage message;
    message.SetConnectionId(0);
    message.SetSource(kService);
    message.SetMethod(M_NAME_PARAM_REPLY);
    const QByteArray reply = Reply(0, 0, Entry("Mixer", 28672), 1);
    message.AppendDataBufferUBYTES(reinterpret_cast<const UBYTE*>(reply.constData()), UWORD(reply.size()));
    {
        cPollLockGuard lock;
        local->EntrypointMessage(message);
    }
    ASSERT_TRUE(ProcessPostedEvents());
    ASSERT_EQ(listener.mReceived.size(), 1u);
    EXPECT_EQ(listener.mReceived[0].second, (tNameParamEntries{{"Mixer", 28672}}));
    local->RemoveNetObjectNameAndParameterListener(&listener);
    local.reset();
}

TEST_F(ConfigClientWire, MutatedRepliesAndNoticesLeaveTheClientWorking)
{
    // Outside input: every reply and notice method, every length up to past a token, random bytes.
    cExpectErrorTraces reports(".*", 0);
    // The fixed seed makes each run go through the same rounds, so a failure can be repeated.
    std::mt19937 random(129);
    for (int round = 0; round < 3000; ++round) {
        const int length = int(random() % 80);
        QByteArray payload(length, '\0');
        // At least a quarter of the bytes are zero, so names that end and small numbers come up
        // often enough to get past the first length checks.
        for (int i = 0; i < length; ++i)
            payload[i] = char(random() % 4 == 0 ? 0 : random());
        cListener listener;
        // Draws 3 and 5 open nothing, so messages also arrive that no request of this round asked
        // for.
        switch (random() % 6) {
        case 0: mClient->DownloadConfig(); break;
        case 4: mClient->RequestNetObjectNameAndParameter("P", &listener); break;
        case 1: mClient->RequestLoginToken("U", "1"); break;
        case 2: mClient->UploadConfig("x"); break;
        default: break;
        }
        const UWORD methods[] = {M_REPLY_OK,      M_REPLY_FAIL,      M_MANAGER_STATUS,   M_CONFIG_UPDATED,
                                 M_SCENE_CHANGED, M_UPLOAD_PROGRESS, M_NAME_PARAM_REPLY, M_NAME_PARAM_UPDATE};
        // Name-param records in their layout, with the mutated bytes as names and counts.
        if (random() % 4 == 0)
            payload = Reply(random() % 2, UWORD(random()), payload, UWORD(random() % 3));
        // The method is drawn independently of the request above, so an upload may be met by a
        // login token or a notice by random bytes.
        Deliver(methods[random() % 8], payload);
        (void)ProcessPostedEvents();
        // The listener ends with the round, so the client has to let go of it here, whether or not
        // it was ever subscribed.
        mClient->RemoveNetObjectNameAndParameterListener(&listener);
    }
    // Whatever the rounds left half done, the client still completes a download and a login
    // token request from the same service.
    QSignalSpy done(mClient.get(), &cCustomControllerConfigClient::DownloadConfigSuccessful);
    QSignalSpy failed(mClient.get(), &cCustomControllerConfigClient::DownloadConfigFailed);
    mClient->DownloadConfig();
    const QByteArray document = Pattern(1000);
    Deliver(M_REPLY_OK, Chunk(0, 0, document));
    // Exactly one completion: whatever state the rounds left, neither an old request nor kept
    // chunks may spoil the new download.
    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(failed.count(), 0);
    {
        std::lock_guard<std::mutex> lock(mClient->StorageLock());
        EXPECT_EQ(mClient->DownloadedConfigData(), document);
    }
    EXPECT_FALSE(mClient->RequestInProgress());
    QSignalSpy token(mClient.get(), &cCustomControllerConfigClient::LoginTokenReceived);
    // Follows the download on the same client and also shows that the finished download left no
    // request open that would block this one.
    mClient->RequestLoginToken("Unit B", "10.0.0.2");
    Deliver(M_REPLY_OK, QByteArray(64, '\x5a') + QByteArray("Unit B\0", 7));
    ASSERT_EQ(token.count(), 1);
    EXPECT_EQ(token[0][0].toByteArray(), QByteArray(64, '\x5a'));
    EXPECT_FALSE(mClient->RequestInProgress());
}

} // namespace
