// The configuration archive's move of the unit's custom-controller configuration: against the
// unit's own service in this process, logged in as Admin with the editor's login hash.
#include "SystemManager/CustomController/ConfigTransferClient.h"
#include "tests/CustomController/Global/ConfigServiceSupport.h"
#include "tests/SystemManager/Core/StubConnectedUnit.h"
#include "tests/support/TestSupport.h"

#include "Common/Misc/FileLocations.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace CustomController;
using namespace vntest;

namespace {

// The unit the transfer client under test is given. It adds only a login hash to the stub; as no
// unit path name is set, the stub's paths are the bare object names.
class cLoggedInUnit : public cStubConnectedUnit
{
public:
    quint32 LoginPasswordHash() const override { return mHash; }
    // Open to the tests, so that one of them can make the login wrong without building another
    // unit.
    quint32 mHash = 940653622; // the fake service's Admin password text
};

// Bytes that run through 29 values, 'A' (65) to ']' (93), and start again. 29 does not divide
// 32000, so a second chunk of that size starts at 'N' (32000 % 29 = 13), and a chunk lost, doubled
// or swapped shows in the comparison. '-' is not among the values, so the text can stand inside an
// XML comment.
QByteArray Pattern(int size)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char('A' + i % 29);
    return data;
}

// Service and client live in one process and exchange messages as a test polls. Each test gets its
// own temporary folder as the unit's storage, with no configuration in it at first.
class ConfigTransfer : public ::testing::Test
{
protected:
    ConfigTransfer()
        : mScope(true)
        , mServicePath(mUnitDir.path() + "/" + cFileLocations::CustomControllerConfigFilename())
    {
        // The service gets the path and the mutex by which the tests reach the same file.
        mService = MakeNetObject<cFakeConfigManager>(mServicePath, &mFileLock);
        mTransfer = MakeNetObject<cCustomControllerConfigTransferClient>(mUnit);
    }
    ~ConfigTransfer() override
    {
        // The client goes before the service, and both while the unit, the file lock and the
        // framework scope are still there.
        mTransfer.reset();
        mService.reset();
    }

    /// Dispatches and handles posted events until condition holds.
    bool PollUntil(const std::function<bool()>& condition)
    {
        // Each round delivers the framework's messages first and Qt's posted events second, so
        // what a message posted is handled before the condition is looked at.
        return WaitWithoutEvents([&] {
            cFrameworkScope::PollAll();
            QCoreApplication::processEvents();
            return condition();
        });
    }
    void StoreOnUnit(const QByteArray& document)
    {
        // The service shares this mutex. The file is declared after the lock, so it is flushed and
        // closed before the mutex is released, and no holder of the mutex finds half a document.
        std::lock_guard<std::mutex> lock(mFileLock);
        QFile file(mServicePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(document), document.size());
    }
    // The transfer calls take a folder, not a file; inside it the document has the same name as on
    // the unit.
    QString Local(const QTemporaryDir& dir) const
    {
        return dir.path() + "/" + cFileLocations::CustomControllerConfigFilename();
    }

    // The order of these members matters: the scope is made first and destroyed last, and the
    // service path is built from the folder declared before it.
    cFrameworkScope mScope;
    QTemporaryDir mUnitDir;
    QString mServicePath;
    std::mutex mFileLock;
    cLoggedInUnit mUnit;
    tNetObjectPtr<cFakeConfigManager> mService;
    tNetObjectPtr<cCustomControllerConfigTransferClient> mTransfer;
};

TEST_F(ConfigTransfer, DownloadWritesTheUnitsFileByteForByte)
{
    // None on the unit: an empty file. Then sizes around the chunk.
    for (int size : {-1, 1, 64000, 70001}) {
        // -1 means nothing is stored. It has to come first, because later rounds leave their file
        // on the unit. The download still completes then, with an empty file.
        const QByteArray document = size < 0 ? QByteArray() : Pattern(size);
        if (size >= 0)
            StoreOnUnit(document);
        QTemporaryDir folder;
        // New spies in each round, so the counts below start from zero.
        QSignalSpy complete(mTransfer.get(), &cCustomControllerConfigTransferClient::downloadComplete);
        QSignalSpy error(mTransfer.get(), &cCustomControllerConfigTransferClient::downloadError);
        ASSERT_TRUE(mTransfer->DownloadConfig(folder.path()));
        EXPECT_TRUE(mTransfer->downloadingConfig());
        // A second transfer while this one runs would clash with its client's name.
        EXPECT_FALSE(mTransfer->DownloadConfig(folder.path()));
        EXPECT_FALSE(mTransfer->UploadConfig(folder.path()));
        // Either signal ends the wait, so a failed download shows at once in the next check and
        // not as a timeout.
        ASSERT_TRUE(PollUntil([&] { return complete.count() + error.count() > 0; })) << size;
        ASSERT_EQ(complete.count(), 1) << size;
        EXPECT_EQ(error.count(), 0);
        QFile file(Local(folder));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << size;
        EXPECT_EQ(file.readAll(), document) << size;
        EXPECT_FALSE(mTransfer->downloadingConfig());
    }
}

// A small document fails only as its file is flushed: the commit took no note of that, so the
// download was reported complete with the file there was replaced by one cut short.
TEST_F(ConfigTransfer, ADownloadOnAFullDiskEndsWithAnErrorAndKeepsTheFileThereWas)
{
    StoreOnUnit(Pattern(100));
    QTemporaryDir folder;
    {
        QFile earlier(Local(folder));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        ASSERT_EQ(earlier.write("earlier"), 7);
    }
    QSignalSpy complete(mTransfer.get(), &cCustomControllerConfigTransferClient::downloadComplete);
    QSignalSpy error(mTransfer.get(), &cCustomControllerConfigTransferClient::downloadError);
    {
        cExpectErrorTraces unwritten(".*Cannot write .*");
        // "earlier" (7 bytes) is written before the limit holds; the 100-byte document cannot fit
        // within 4. The limit has to last through the polling, where the download does its work,
        // and is gone before the checks below.
        vntest::cFileSizeLimit limit(4);
        ASSERT_TRUE(limit.Limited());
        ASSERT_TRUE(mTransfer->DownloadConfig(folder.path()));
        ASSERT_TRUE(PollUntil([&] { return complete.count() + error.count() > 0; }));
    }
    EXPECT_EQ(complete.count(), 0);
    EXPECT_EQ(error.count(), 1);
    QFile file(Local(folder));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("earlier"));
}

// What the editor uploads is what the unit then holds and what a download gives back; a document
// of two chunks goes out whole before the service says anything about it.
TEST_F(ConfigTransfer, UploadThenDownloadGivesTheSameDocument)
{
    // The wrapper takes 13 bytes on each side, so 26 leaves an empty pattern. 32001 is one byte
    // over a single chunk, and 70000 needs three.
    for (int size : {26, 32001, 70000}) {
        // A document the service can read (it looks for its user-list flag in it).
        const QByteArray document = "<Config><!-- " + Pattern(size - 26) + " --></Config>";
        ASSERT_EQ(document.size(), size);
        QTemporaryDir out;
        {
            QFile file(Local(out));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(document), document.size());
        }
        // In place before the upload starts, or the first chunks would be missing from the record.
        cSendRecorder sends;
        QSignalSpy uploaded(mTransfer.get(), &cCustomControllerConfigTransferClient::uploadComplete);
        QSignalSpy uploadError(mTransfer.get(), &cCustomControllerConfigTransferClient::uploadError);
        ASSERT_TRUE(mTransfer->UploadConfig(out.path()));
        EXPECT_TRUE(mTransfer->uploadingConfig());
        EXPECT_FALSE(mTransfer->DownloadConfig(out.path())) << "one transfer at a time";
        ASSERT_TRUE(PollUntil([&] { return uploaded.count() + uploadError.count() > 0; })) << size;
        ASSERT_EQ(uploaded.count(), 1) << size;
        EXPECT_FALSE(mTransfer->uploadingConfig());
        {
            std::lock_guard<std::mutex> lock(mFileLock);
            QFile stored(mServicePath);
            ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
            EXPECT_EQ(stored.readAll(), document) << size;
        }
        // Every chunk was sent before the service's first notice about the upload.
        const std::vector<sSeenMessage> seen = sends.Messages();
        // Filtered by the service's handle, so only notices it sent itself count, whichever of the
        // two kinds comes first.
        const auto firstNotice = std::find_if(seen.begin(), seen.end(), [&](const sSeenMessage& m) {
            return m.source == mService->GetHandle() && (m.method == M_MANAGER_STATUS || m.method == M_UPLOAD_PROGRESS);
        });
        ASSERT_NE(firstNotice, seen.end());
        const long chunksBefore =
            std::count_if(seen.begin(), firstNotice, [](const sSeenMessage& m) { return m.method == M_STORE_CONFIG; });
        // Size over 32000, rounded up: 26 gives 1, 32001 gives 2 and 70000 gives 3.
        EXPECT_EQ(chunksBefore, (size + 31999) / 32000) << size;

        // A folder of its own, so the file read back cannot be the one that was uploaded.
        QTemporaryDir in;
        QSignalSpy downloaded(mTransfer.get(), &cCustomControllerConfigTransferClient::downloadComplete);
        ASSERT_TRUE(mTransfer->DownloadConfig(in.path()));
        ASSERT_TRUE(PollUntil([&] { return downloaded.count() > 0; })) << size;
        QFile back(Local(in));
        ASSERT_TRUE(back.open(QIODevice::ReadOnly));
        EXPECT_EQ(back.readAll(), document) << size;
    }
}

TEST_F(ConfigTransfer, WrongLoginEndsEachTransferWithOneError)
{
    cExpectErrorTraces reports(".*", 0);
    // The client is already built, so this passes only if it asks the unit for the hash later than
    // its construction.
    mUnit.mHash = 12345;
    QTemporaryDir folder;
    QFile source(Local(folder));
    // A readable source file, so that the upload has no missing file to fail on, only the login.
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write("<x/>");
    source.close();

    QSignalSpy downloadError(mTransfer.get(), &cCustomControllerConfigTransferClient::downloadError);
    QSignalSpy uploadError(mTransfer.get(), &cCustomControllerConfigTransferClient::uploadError);
    QSignalSpy complete(mTransfer.get(), &cCustomControllerConfigTransferClient::downloadComplete);
    ASSERT_TRUE(mTransfer->DownloadConfig(folder.path()));
    ASSERT_TRUE(PollUntil([&] { return downloadError.count() > 0; }));
    // That this is accepted shows that the failed download has made way for the next transfer.
    ASSERT_TRUE(mTransfer->UploadConfig(folder.path()));
    ASSERT_TRUE(PollUntil([&] { return uploadError.count() > 0; }));
    // Whatever is still queued is delivered now, so a second error for either transfer would be
    // counted.
    ASSERT_TRUE(ProcessPostedEvents());
    cFrameworkScope::PollAll();
    EXPECT_EQ(downloadError.count(), 1);
    EXPECT_EQ(uploadError.count(), 1);
    EXPECT_EQ(complete.count(), 0);
}

// The missing file does not make UploadConfig return false: the call is accepted, and the failure
// comes later through the signal and the trace.
TEST_F(ConfigTransfer, UploadFromAFolderWithoutTheFileFailsAfterTheLogin)
{
    cExpectErrorTraces report(".*Cannot open .* for the upload.*");
    QTemporaryDir empty;
    QSignalSpy uploadError(mTransfer.get(), &cCustomControllerConfigTransferClient::uploadError);
    ASSERT_TRUE(mTransfer->UploadConfig(empty.path()));
    ASSERT_TRUE(PollUntil([&] { return uploadError.count() > 0; }));
    EXPECT_EQ(uploadError.count(), 1);
    EXPECT_FALSE(mTransfer->uploadingConfig());
}

TEST_F(ConfigTransfer, ConnectionLostDuringTheLoginEndsTheTransferOnce)
{
    // Without the client's connection-terminated signal taken as an error, a save would stay
    // busy for ever when the unit goes away between the seek and the download.
    StoreOnUnit(Pattern(100));
    QTemporaryDir folder;
    QSignalSpy error(mTransfer.get(), &cCustomControllerConfigTransferClient::downloadError);
    QSignalSpy complete(mTransfer.get(), &cCustomControllerConfigTransferClient::downloadComplete);
    ASSERT_TRUE(mTransfer->DownloadConfig(folder.path()));
    cCustomControllerConfigClient* client = nullptr;
    {
        // DownloadConfig has already registered its client under this name, though nothing has
        // been polled yet. The lookup in the registry is made under the poll lock; an object of
        // another type would give null and stop the test below.
        cPollLockGuard lock;
        client = dynamic_cast<cCustomControllerConfigClient*>(
            gRegistryRouter->GetObject(gRegistryRouter->GetHandle(cCustomControllerConfigTransferClient::kClientName)));
    }
    ASSERT_NE(client, nullptr);
    // Once found (and the login sent), the service's connection (0: in this process) ends.
    QObject::connect(client, &cCustomControllerConfigClient::SeekSuccessful, client,
                     [client] { client->ConnectionTerminated(0, true); });
    ASSERT_TRUE(PollUntil([&] { return error.count() > 0; }));
    // The wait ended at the first error; this round brings out a second one, or a late completion,
    // if there is any.
    ASSERT_TRUE(ProcessPostedEvents());
    cFrameworkScope::PollAll();
    EXPECT_EQ(error.count(), 1);
    EXPECT_EQ(complete.count(), 0);
    EXPECT_FALSE(mTransfer->downloadingConfig());
    // The broken transfer leaves no file behind, not even an empty one, which would look like a
    // unit without a configuration.
    EXPECT_FALSE(QFile::exists(Local(folder)));
}

TEST_F(ConfigTransfer, FlagFollowsTheUnitsFileThroughTheLink)
{
    QSignalSpy changed(mTransfer.get(), &cCustomControllerConfigTransferClient::unitHasConfigChanged);
    // The link's sync answer: no file yet.
    ASSERT_TRUE(PollUntil([&] {
        cFrameworkScope::PostTick();
        // The signal is waited for, not the value: the first answer is "no file", so the flag
        // alone could not tell that it has come.
        return changed.count() > 0;
    }));
    EXPECT_FALSE(mTransfer->unitHasConfig());
    for (bool stored : {true, false, true}) {
        const int before = changed.count();
        if (stored)
            StoreOnUnit("<config/>");
        else
            ASSERT_TRUE(QFile::remove(mServicePath));
        // The test changed the file itself, so it tells the service, and the new state then
        // reaches the client through the link.
        mService->UpdatedConfigFile();
        ASSERT_TRUE(PollUntil([&] { return changed.count() > before; })) << stored;
        EXPECT_EQ(mTransfer->unitHasConfig(), stored);
    }
}

// Here the values go straight into the client's message entry, past the service and the link. Any
// byte but 0 means present, as the 2 shows, and the cases alternate so that each one flips the
// flag and gives one signal.
TEST_F(ConfigTransfer, ConfigPresentValueSetsTheFlag)
{
    struct sCase
    {
        QByteArray payload;
        bool has;
    };
    const sCase cases[] = {{QByteArray(1, 1), true}, {QByteArray(1, 0), false}, {QByteArray(1, 2), true}};
    for (const sCase& c : cases) {
        QSignalSpy changed(mTransfer.get(), &cCustomControllerConfigTransferClient::unitHasConfigChanged);
        cVNNetMessage message;
        message.SetMethod(P_CONFIG_FILE_PRESENT);
        message.SetLength(0);
        message.AppendDataBufferUBYTE(UBYTE(c.payload[0]));
        {
            // The test delivers the message itself, so it takes the poll lock. No events are run
            // before the check, so the signal has to come within this call.
            cPollLockGuard lock;
            mTransfer->EntrypointMessage(message);
        }
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(mTransfer->unitHasConfig(), c.has);
    }
    // Outside input: a value without its byte is reported and changes nothing.
    cExpectErrorTraces report(".*Configuration-present value without its byte.*");
    QSignalSpy changed(mTransfer.get(), &cCustomControllerConfigTransferClient::unitHasConfigChanged);
    cVNNetMessage empty;
    empty.SetMethod(P_CONFIG_FILE_PRESENT);
    empty.SetLength(0);
    {
        cPollLockGuard lock;
        mTransfer->EntrypointMessage(empty);
    }
    EXPECT_EQ(changed.count(), 0);
    // Still true from the last case, whose byte was 2.
    EXPECT_TRUE(mTransfer->unitHasConfig());
}

} // namespace
