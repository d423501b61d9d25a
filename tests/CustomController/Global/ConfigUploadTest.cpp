// Storing a configuration on the service in chunks: the replies in their order, the notices to
// runners and other editors, parameter 4098, and every way an upload ends without a commit
// (the old configuration stays and no temporary file is left behind).
#include "tests/CustomController/Global/ConfigServiceSupport.h"
#include "tests/support/TestSupport.h"

#include "VNNet/Core/VNNetMethods.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <random>

using namespace CustomController;
using namespace vntest;

namespace {

const QByteArray kOldDocument = "<Config old=\"1\"/>\n";

QByteArray Chunk(UWORD sequence, UWORD last, const QByteArray& data = QByteArray())
{
    return Word(sequence) + Word(last) + data;
}

/// Bytes of every value, line ends included, so that a text-mode translation would show.
QByteArray Document(int size, unsigned seed)
{
    std::mt19937 random(seed);
    QByteArray bytes(size, '\0');
    for (char& c : bytes)
        c = char(random());
    return bytes;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

/// (method, payload) of a message, for comparing replies in order.
using tReply = std::pair<UWORD, QByteArray>;

tReply Status(eStatusCodes code)
{
    return {M_MANAGER_STATUS, Word(code)};
}
tReply Progress(UWORD sequence, UWORD last)
{
    return {M_UPLOAD_PROGRESS, Word(sequence) + Word(last)};
}

std::vector<tReply> Replies(const std::vector<sSent>& sent)
{
    std::vector<tReply> replies;
    for (const sSent& s : sent)
        replies.emplace_back(s.method, s.payload);
    return replies;
}

class ConfigUpload : public ::testing::Test, public cServiceFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WriteFile(mPath, kOldDocument));
        ASSERT_EQ(Login("Admin", "940653622"), M_REPLY_OK);
        ASSERT_EQ(Login("Carol", "222", kConnection, kOther), M_REPLY_OK);
    }

    QString TempPath() const { return mPath + "_tmp"; }

    /// Subscribes (9, handle 3) to parameter 4098 and drops the sync-up value.
    void SubscribeToConfigPresent()
    {
        cPollLockGuard lock;
        mService->AddObjectToInformList(9, 3, 4300, P_CONFIG_FILE_PRESENT, 0, 1, false);
    }

    static constexpr UWORD kOther = 78; // a second logged-in client on the same connection
};

TEST_F(ConfigUpload, ThreeChunksAreStoredAndEveryoneElseIsTold)
{
    // Runners on two connections, and sync clients: one on the uploader's connection, one whose
    // handle equals the uploader's source, one that shares neither (the only one told).
    {
        cPollLockGuard lock;
        mService->AddRunnerToInformList(6, 10, DEVICE_PHONE, "Carol");
        mService->AddRunnerToInformList(7, 11, DEVICE_DESKTOP, "Admin");
        mService->AddSyncClientToInformList(kConnection, 90);
        mService->AddSyncClientToInformList(7, kSource);
        mService->AddSyncClientToInformList(8, 12);
    }
    SubscribeToConfigPresent();
    const QByteArray document = Document(70000, 1);
    EXPECT_EQ(Replies(Send(M_STORE_CONFIG, Chunk(0, 2, document.mid(0, 32000)))), std::vector<tReply>{Progress(0, 2)});
    EXPECT_TRUE(QFileInfo::exists(TempPath()));
    EXPECT_EQ(ReadAll(mPath), kOldDocument) << "the old configuration serves until the commit";
    EXPECT_EQ(Replies(Send(M_STORE_CONFIG, Chunk(1, 2, document.mid(32000, 32000)))),
              std::vector<tReply>{Progress(1, 2)});
    std::vector<sSent> last;
    {
        // The check reads the stored bytes as a document: these are not one.
        cExpectErrorTraces notXml("Error reading start element - found Invalid");
        last = Send(M_STORE_CONFIG, Chunk(2, 2, document.mid(64000)));
    }
    EXPECT_EQ(Replies(last), (std::vector<tReply>{Progress(2, 2), Status(STATUS_OK)}));
    for (const sSent& s : last) {
        EXPECT_EQ(s.destination, kSource) << "nothing for the sync client on the uploader's connection";
        EXPECT_EQ(s.source, mService->GetHandle());
    }
    EXPECT_EQ(ReadAll(mPath), document);
    EXPECT_FALSE(QFileInfo::exists(TempPath()));
    EXPECT_EQ(mService->mNewConfigChecks, 1);

    const auto notices = [&](UWORD connection) {
        std::vector<std::pair<UWORD, UWORD>> got; // (destination, method)
        for (const sSent& s : mRecorder.SentTo(connection))
            got.emplace_back(s.destination, s.method);
        return got;
    };
    using tNotices = std::vector<std::pair<UWORD, UWORD>>;
    EXPECT_EQ(notices(6), (tNotices{{10, M_CONFIG_UPDATED}}));
    EXPECT_EQ(notices(7), (tNotices{{11, M_CONFIG_UPDATED}})) << "the runner, not the sync client sharing the handle";
    EXPECT_EQ(notices(8), (tNotices{{12, M_CONFIG_UPDATED}}));
    const std::vector<sSent> present = mRecorder.SentTo(9);
    ASSERT_EQ(present.size(), 1u);
    EXPECT_EQ(present[0].method, 4300);
    EXPECT_EQ(present[0].payload, QByteArray(1, 1));
    EXPECT_FALSE(mService->UploadOpen());
}

struct sStep
{
    UWORD source;
    QByteArray payload;
    std::vector<tReply> replies; // to the sender, in order
    const char* report;          // the error report it causes, or null
};

struct sUploadCase
{
    const char* what;
    std::vector<sStep> steps;
    QByteArray stored; // the configuration afterwards
    bool open;         // an upload still holds the slot
};

TEST_F(ConfigUpload, ChunkOrdersAndWhoSendsThem)
{
    const QByteArray a(32000, 'a'), b(32000, 'b'), c = "ccc";
    const UWORD me = kSource, other = kOther, stranger = 200;
    const std::vector<sUploadCase> cases = {
        {"one empty chunk", {{me, Chunk(0, 0), {Progress(0, 0), Status(STATUS_OK)}, nullptr}}, "", false},
        // The client's order is the only order stored: a gap, a repeat, a changed last index or a
        // reordering ends the upload and keeps the old file, where they would otherwise store a
        // document the client never sent.
        {"a gap",
         {{me, Chunk(0, 2, a), {Progress(0, 2)}, nullptr},
          {me, Chunk(2, 2, c), {Status(STATUS_BAD_SEQUENCE)}, "Unexpected sequence number 2 2"}},
         kOldDocument,
         false},
        {"a repeat",
         {{me, Chunk(0, 2, a), {Progress(0, 2)}, nullptr},
          {me, Chunk(1, 2, b), {Progress(1, 2)}, nullptr},
          {me, Chunk(1, 2, b), {Status(STATUS_BAD_SEQUENCE)}, "Unexpected sequence number 1 2"}},
         kOldDocument,
         false},
        {"a changed last index",
         {{me, Chunk(0, 2, a), {Progress(0, 2)}, nullptr},
          {me, Chunk(1, 1, b), {Status(STATUS_BAD_SEQUENCE)}, "Unexpected sequence number 1 1"}},
         kOldDocument,
         false},
        {"past the last, then a fresh upload",
         {{me, Chunk(0, 2, a), {Progress(0, 2)}, nullptr},
          {me, Chunk(3, 2, c), {Status(STATUS_BAD_SEQUENCE)}, "Unexpected sequence number 3 2"},
          {me, Chunk(0, 2, a), {Progress(0, 2)}, nullptr},
          {me, Chunk(1, 2, b), {Progress(1, 2)}, nullptr},
          {me, Chunk(2, 2, c), {Progress(2, 2), Status(STATUS_OK)}, nullptr}},
         a + b + c,
         false},
        {"a first chunk twice from one client",
         {{me, Chunk(0, 5, a), {Progress(0, 5)}, nullptr},
          {me, Chunk(0, 5, a), {Status(STATUS_UPLOAD_IN_PROGRESS)}, nullptr}},
         kOldDocument,
         true},
        {"a second client",
         {{me, Chunk(0, 1, a), {Progress(0, 1)}, nullptr},
          {other, Chunk(0, 1, b), {Status(STATUS_UPLOAD_IN_PROGRESS)}, nullptr},
          {other, Chunk(1, 1, b), {}, "Received unexpected data from connection 5, source 78"},
          {me, Chunk(1, 1, c), {Progress(1, 1), Status(STATUS_OK)}, nullptr}},
         a + c,
         false},
        {"a stranger", {{stranger, Chunk(0, 0, c), {Status(STATUS_NOT_AUTHENTICATED)}, nullptr}}, kOldDocument, false},
        {"a later chunk with no upload open",
         {{me, Chunk(1, 2, b), {}, "Received unexpected sequence number 1"}},
         kOldDocument,
         false},
        {"a chunk without its header",
         {{me, Chunk(0, 2, a), {Progress(0, 2)}, nullptr},
          {me, Word(1) + "x", {Status(STATUS_BAD_SEQUENCE)}, "Upload chunk of 3 bytes refused"}},
         kOldDocument,
         false},
        {"a chunk longer than a chunk",
         {{me, Chunk(0, 0, a + "x"), {Status(STATUS_BAD_SEQUENCE)}, "Upload chunk of 32005 bytes refused"}},
         kOldDocument,
         false},
    };
    cExpectErrorTraces notXml("Error reading start element - found Invalid", 0); // the stored chunks
    for (const sUploadCase& uc : cases) {
        SCOPED_TRACE(uc.what);
        ASSERT_TRUE(WriteFile(mPath, kOldDocument));
        for (const sStep& step : uc.steps) {
            std::unique_ptr<cExpectErrorTraces> expect;
            if (step.report)
                expect.reset(new cExpectErrorTraces(step.report));
            const std::vector<sSent> sent = Send(M_STORE_CONFIG, step.payload, kConnection, step.source);
            EXPECT_EQ(Replies(sent), step.replies) << "step from " << step.source;
            for (const sSent& s : sent)
                EXPECT_EQ(s.destination, step.source);
        }
        EXPECT_EQ(ReadAll(mPath), uc.stored);
        EXPECT_EQ(mService->UploadOpen(), uc.open);
        EXPECT_EQ(QFileInfo::exists(TempPath()), uc.open) << "no temporary file outlives its upload";
        // The uploader leaving frees the slot and takes the temporary file with it.
        {
            cPollLockGuard lock;
            mService->ConnectionTerminated(kConnection, true);
        }
        EXPECT_FALSE(mService->UploadOpen());
        EXPECT_FALSE(QFileInfo::exists(TempPath()));
        ASSERT_EQ(Login("Admin", "940653622"), M_REPLY_OK);
        ASSERT_EQ(Login("Carol", "222", kConnection, kOther), M_REPLY_OK);
    }
}

TEST_F(ConfigUpload, FailedCommitsKeepTheOldConfiguration)
{
    SubscribeToConfigPresent();
    mRecorder.Clear();
    // A rename the file system refuses: status 1, old file, no temporary file, no 4098.
    mService->mRefuseRename = true;
    {
        cExpectErrorTraces expect("Unable to move temp file");
        EXPECT_EQ(Replies(Send(M_STORE_CONFIG, Chunk(0, 0, "new"))),
                  (std::vector<tReply>{Progress(0, 0), Status(STATUS_FAILED)}));
    }
    EXPECT_EQ(ReadAll(mPath), kOldDocument);
    EXPECT_FALSE(QFileInfo::exists(TempPath()));
    EXPECT_TRUE(mRecorder.SentTo(9).empty());
    EXPECT_EQ(mService->mNewConfigChecks, 0);
    mService->mRefuseRename = false;

    // A temporary name that cannot be cleared (a folder with a file in it stands there).
    ASSERT_TRUE(QDir().mkpath(TempPath() + "/blocker"));
    {
        cExpectErrorTraces expect("Unable to delete temp file");
        EXPECT_EQ(Replies(Send(M_STORE_CONFIG, Chunk(0, 0, "new"))), std::vector<tReply>{Status(STATUS_FAILED)});
    }
    EXPECT_FALSE(mService->UploadOpen());
    EXPECT_EQ(ReadAll(mPath), kOldDocument);
    ASSERT_TRUE(QDir(TempPath()).removeRecursively());

    // A left-over temporary file from an earlier run is cleared, not appended to.
    ASSERT_TRUE(WriteFile(TempPath(), "left over"));
    cExpectErrorTraces notXml("Error reading start element - found Invalid");
    EXPECT_EQ(Replies(Send(M_STORE_CONFIG, Chunk(0, 0, "new"))),
              (std::vector<tReply>{Progress(0, 0), Status(STATUS_OK)}));
    EXPECT_EQ(ReadAll(mPath), QByteArray("new"));
}

TEST_F(ConfigUpload, AnUploadPastTheLimitEndsWithFailure)
{
    // Outside input must not fill the unit's storage: past the limit the upload ends.
    const QByteArray full(kChunkDataSize, 'x');
    const int fits = int(kMaxConfigDocumentBytes / kChunkDataSize); // chunks that fit whole
    const UWORD last = UWORD(fits + 5);
    for (int i = 0; i < fits; ++i) {
        const std::vector<sSent> sent = Send(M_STORE_CONFIG, Chunk(UWORD(i), last, full));
        ASSERT_EQ(Replies(sent), std::vector<tReply>{Progress(UWORD(i), last)}) << i;
    }
    cExpectErrorTraces expect("Upload passes 67108864 bytes");
    EXPECT_EQ(Replies(Send(M_STORE_CONFIG, Chunk(UWORD(fits), last, full))),
              std::vector<tReply>{Status(STATUS_FAILED)});
    EXPECT_FALSE(mService->UploadOpen());
    EXPECT_FALSE(QFileInfo::exists(TempPath()));
    EXPECT_EQ(ReadAll(mPath), kOldDocument);
}

TEST_F(ConfigUpload, TheVariantsCheckRefusesOrAnswersLater)
{
    {
        cPollLockGuard lock;
        mService->AddRunnerToInformList(6, 10, DEVICE_PHONE, "Carol");
    }
    // Refused: status 5, no notices (the file is in place all the same).
    mService->mAcceptNewConfig = false;
    EXPECT_EQ(Replies(Send(M_STORE_CONFIG, Chunk(0, 0, "<Config/>"))),
              (std::vector<tReply>{Progress(0, 0), Status(STATUS_PARSE_FAILED)}));
    EXPECT_TRUE(mRecorder.SentTo(6).empty());
    EXPECT_FALSE(mService->UploadOpen());

    // Delayed: nothing after the progress, and the slot stays held until the answer.
    mService->mAcceptNewConfig = true;
    mService->mDelayNewConfig = true;
    EXPECT_EQ(Replies(Send(M_STORE_CONFIG, Chunk(0, 0, "<Config allowUserList=\"true\"/>"))),
              std::vector<tReply>{Progress(0, 0)});
    EXPECT_TRUE(mService->UploadOpen());
    EXPECT_TRUE(mService->AllowUserLists()) << "the base's part of the check ran";
    EXPECT_EQ(Replies(Send(M_STORE_CONFIG, Chunk(0, 0, "x"), kConnection, kOther)),
              std::vector<tReply>{Status(STATUS_UPLOAD_IN_PROGRESS)});
    mRecorder.Clear();
    {
        cPollLockGuard lock;
        mService->SendDelayedFinalStatusMessage(STATUS_PARSE_FAILED);
    }
    const std::vector<sSent> status = mRecorder.SentTo(kConnection);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].destination, kSource);
    EXPECT_EQ(status[0].payload, Word(STATUS_PARSE_FAILED));
    EXPECT_EQ(mRecorder.SentTo(6).size(), 1u) << "runners are told whatever the code";
    EXPECT_FALSE(mService->UploadOpen());
    EXPECT_EQ(ReadAll(mPath), QByteArray("<Config allowUserList=\"true\"/>"));
}

} // namespace
