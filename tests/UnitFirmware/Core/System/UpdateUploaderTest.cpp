// "Update Uploader": the unit's end of the firmware-update conversation over messages from a
// recording editor. Packages are made by GNU tar; the uploader's command runner is replaced by
// one that checks the command line and unpacks with the archive manager, so no shell ever runs
// (the program's own runner, which runs nothing here, gives the offline answer). Mutated chunk
// and password streams run under ASan.
#include "UnitFirmware/Core/System/UpdateUploader.h"

#include "Common/ArchiveManager.h"
#include "Common/Misc/FileLocations.h"
#include "UnitFirmware/Core/System/UserProfileManager.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/VNNetMethods.h"
#include "VNNet/QT/VNNetFileTransfer.h"

#include "tests/UnitFirmware/Core/Hardware/BoardTestSupport.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <random>

namespace UpdateUploaderTest {
namespace {

using namespace vntest;

constexpr ULONG kAdminHash = 0x1234ABCDu;
const char* const kOfflineText =
    "Error: Could not extract firmware 1 RunShellCommand only supported on LinuxCould not extract firmware";

std::vector<UBYTE> Bytes(const QByteArray& text)
{
    return std::vector<UBYTE>(text.begin(), text.end());
}

std::vector<UBYTE> ZeroEnded(const char* text)
{
    std::vector<UBYTE> bytes = Bytes(QByteArray(text));
    bytes.push_back(0);
    return bytes;
}

std::vector<UBYTE> Hash(ULONG hash)
{
    return {UBYTE(hash >> 24), UBYTE(hash >> 16), UBYTE(hash >> 8), UBYTE(hash)};
}

void WriteFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

/// Bytes xz cannot shrink, so that a package spans several chunks.
QByteArray Incompressible(int size)
{
    std::mt19937 random(size);
    QByteArray bytes(size, '\0');
    for (char& byte : bytes)
        byte = char(random());
    return bytes;
}

/// The messages a file sender would send for the file at path.
std::vector<std::vector<UBYTE>> Chunks(const QString& path)
{
    std::vector<std::vector<UBYTE>> chunks;
    std::unique_ptr<cVNNetFileTransfer> transfer = cVNNetFileTransfer::Construct(path);
    cVNNetMessage message;
    while (transfer && transfer->PackMessage(message))
        chunks.emplace_back(message.GetDataBuffer(), message.GetDataBuffer() + message.GetLength());
    return chunks;
}

class UpdateUploaderTest : public BoardTest
{
protected:
    UpdateUploaderTest()
    {
        QDir(cFileLocations::FirmwareUpdateBase()).removeRecursively();
        cUserProfile admin = mProfiles.GetUserProfile(0);
        admin.SetPasswordHash(kAdminHash);
        mProfiles.SetUserProfile(admin, 0);
        Subscribe(*mUploader, cUpdateUploader::M_READY_TO_BEGIN);
        Subscribe(*mUploader, cUpdateUploader::M_CANNOT_BEGIN);
    }

    /// The runner a test gives: the command line must be the uploader's tar line; the archive
    /// manager unpacks instead of tar.
    bool Extract(const QString& command, int* exitCode, QString* errorText)
    {
        const QString base = cFileLocations::FirmwareUpdateBase();
        mCommands.push_back(command);
        EXPECT_EQ(command, "tar -xJf " + base + "Firmware.tar.xz -C " + base);
        if (cArchiveManager::Extract(base + "Firmware.tar.xz", base))
            return true;
        *exitCode = 2;
        *errorText = QStringLiteral("tar: bad\n  archive");
        return false;
    }

    /// Makes <folder>/Firmware.tar.xz with GNU tar from files (relative name, content) under "Firmware/".
    QString MakePackage(const std::vector<std::pair<QString, QByteArray>>& files)
    {
        const QString root = mPackageDir.path() + "/src";
        QDir(root).removeRecursively();
        QDir().mkpath(root + "/Firmware");
        for (const auto& file : files)
            WriteFile(root + "/Firmware/" + file.first, file.second);
        const QString package = mPackageDir.path() + "/Firmware.tar.xz";
        QFile::remove(package);
        QProcess tar;
        tar.start(QStringLiteral("tar"), {"-cJf", package, "-C", root, "Firmware"});
        EXPECT_TRUE(tar.waitForFinished(30000));
        EXPECT_EQ(tar.exitCode(), 0);
        return package;
    }

    QString VersionedPackage()
    {
        return MakePackage({{"OrvelUnitVersion", "V1.50 - Rev. 80000\nsecond line\n"},
                            {"OrvelM4Version", "M4 2.07\r\n"},
                            {"Payload.bin", Incompressible(100000)}});
    }

    /// Sends every chunk of the file; the replies' methods in order.
    std::vector<UWORD> Upload(const QString& path, const std::function<void(size_t)>& betweenChunks = {})
    {
        const size_t before = mEditor.Received().size();
        const std::vector<std::vector<UBYTE>> chunks = Chunks(path);
        for (size_t i = 0; i < chunks.size(); ++i) {
            if (betweenChunks)
                betweenChunks(i);
            Send(*mUploader, cUpdateUploader::M_FILE_CHUNK, chunks[i]);
        }
        std::vector<UWORD> replies;
        const std::vector<sSeenMessage> seen = mEditor.Received();
        for (size_t i = before; i < seen.size(); ++i)
            if (seen[i].method == M_REPLY_OK || seen[i].method == M_REPLY_FAIL)
                replies.push_back(seen[i].method);
        return replies;
    }

    std::vector<std::vector<UBYTE>> CannotBegin() const { return Received(cUpdateUploader::M_CANNOT_BEGIN); }
    std::vector<std::vector<UBYTE>> Ready() const { return Received(cUpdateUploader::M_READY_TO_BEGIN); }
    QString Base() const { return cFileLocations::FirmwareUpdateBase(); }

    cUserProfileManager mProfiles{false};
    std::vector<QString> mCommands;
    tNetObjectPtr<cUpdateUploader> mUploader = MakeNetObject<cUpdateUploader>(
        "Unknown", &mProfiles, [this](const QString& command, int* exitCode, QString* errorText) {
            return Extract(command, exitCode, errorText);
        });
    QTemporaryDir mPackageDir;
};

// ---- The conversation's edge cases ----

struct sConversationCase
{
    const char* label;
    // Hashes sent before the first chunk, and after it (during the upload).
    std::vector<std::vector<UBYTE>> hashesBefore;
    std::vector<std::vector<UBYTE>> hashesDuring;
    std::vector<const char*> cannotBegin; // the 4100 texts, in order
    bool ready;
};

void PrintTo(const sConversationCase& c, std::ostream* os)
{
    *os << c.label;
}

class Conversations : public UpdateUploaderTest, public ::testing::WithParamInterface<sConversationCase>
{
};

TEST_P(Conversations, AnswerAsTheUnitDoes)
{
    const sConversationCase& c = GetParam();
    // A short password message is outside input: reported and ignored, never compared.
    cExpectErrorTraces shortHash("(.*)Short admin password message(.*)", 0);
    const QString package = VersionedPackage();
    for (const auto& hash : c.hashesBefore)
        Send(*mUploader, cUpdateUploader::M_ADMIN_PASSWORD, hash);
    const std::vector<UWORD> replies = Upload(package, [&](size_t i) {
        if (i == 1)
            for (const auto& hash : c.hashesDuring)
                Send(*mUploader, cUpdateUploader::M_ADMIN_PASSWORD, hash);
    });
    EXPECT_EQ(replies, std::vector<UWORD>(3, M_REPLY_OK)); // 100 kB: three chunks
    std::vector<std::vector<UBYTE>> expected;
    for (const char* text : c.cannotBegin)
        expected.push_back(ZeroEnded(text));
    EXPECT_EQ(CannotBegin(), expected);
    EXPECT_EQ(Ready().size(), c.ready ? 1u : 0u);
    EXPECT_EQ(mCommands.size(), c.ready ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Conversations,
    ::testing::Values(sConversationCase{"CorrectHashFirst", {Hash(kAdminHash)}, {}, {}, true},
                      // A wrong hash is answered at once and the upload goes on; a later correct one counts.
                      sConversationCase{"WrongThenCorrectDuringUpload",
                                        {},
                                        {Hash(kAdminHash + 1), Hash(kAdminHash)},
                                        {"Incorrect Admin password"},
                                        true},
                      // A correct hash is kept: a wrong one after it does not take the authorisation away.
                      sConversationCase{
                          "CorrectThenWrong", {Hash(kAdminHash)}, {Hash(0)}, {"Incorrect Admin password"}, true},
                      sConversationCase{"NoHash", {}, {}, {"Error: Authentication Error"}, false},
                      // Three bytes used to read as a hash with a zero low byte; now they are not a hash at all.
                      sConversationCase{"ShortHashIgnored",
                                        {{UBYTE(kAdminHash >> 24), UBYTE(kAdminHash >> 16), UBYTE(kAdminHash >> 8)}},
                                        {},
                                        {"Error: Authentication Error"},
                                        false}),
    [](const ::testing::TestParamInfo<sConversationCase>& info) { return std::string(info.param.label); });

// The program's runner runs nothing on this machine: every complete, authorised upload ends in
// the same text, and nothing is unpacked.
TEST_F(UpdateUploaderTest, OfflineEveryUploadEndsInTheExtractionError)
{
    mUploader.reset(); // one "Update Uploader" at a time
    tNetObjectPtr<cUpdateUploader> offline = MakeNetObject<cUpdateUploader>("", &mProfiles);
    Subscribe(*offline, cUpdateUploader::M_CANNOT_BEGIN);
    cExpectErrorTraces extract("(.*)Firmware upload - Extract failed 1 RunShellCommand only supported on Linux(.*)");
    const QString package = VersionedPackage();
    Send(*offline, cUpdateUploader::M_ADMIN_PASSWORD, Hash(kAdminHash));
    for (const auto& chunk : Chunks(package))
        Send(*offline, cUpdateUploader::M_FILE_CHUNK, chunk);
    EXPECT_EQ(CannotBegin(), std::vector<std::vector<UBYTE>>{ZeroEnded(kOfflineText)});
    EXPECT_TRUE(QFileInfo(Base() + "Firmware.tar.xz").isFile());
    EXPECT_FALSE(QFileInfo::exists(Base() + "Firmware"));
}

// An empty chunk is the sender's cancel: the partial file goes, the chunk is refused and the
// editor is told why.
TEST_F(UpdateUploaderTest, AnEmptyChunkAbortsTheUpload)
{
    const std::vector<std::vector<UBYTE>> chunks = Chunks(VersionedPackage());
    Send(*mUploader, cUpdateUploader::M_ADMIN_PASSWORD, Hash(kAdminHash));
    Send(*mUploader, cUpdateUploader::M_FILE_CHUNK, chunks[0]);
    EXPECT_TRUE(QFileInfo(Base() + "Firmware.tar.xz").isFile());
    Send(*mUploader, cUpdateUploader::M_FILE_CHUNK, {});
    EXPECT_EQ(Received(M_REPLY_OK).size(), 1u);
    EXPECT_EQ(Received(M_REPLY_FAIL).size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(Base() + "Firmware.tar.xz"));
    EXPECT_EQ(CannotBegin(), std::vector<std::vector<UBYTE>>{ZeroEnded("Error: File upload error")});
    EXPECT_FALSE(mUploader->IsReceiving());
    EXPECT_TRUE(mCommands.empty());
}

// The first chunk used to clear "Firmware" in the program's working directory (the base was
// empty); it clears the update folder's files only.
TEST_F(UpdateUploaderTest, TheFirstChunkClearsOnlyTheUpdateFolder)
{
    QTemporaryDir work;
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    WriteFile(work.path() + "/Firmware/keep.txt", "mine");
    WriteFile(work.path() + "/Firmware.tar.xz", "mine");
    WriteFile(Base() + "Firmware/old.txt", "old");
    WriteFile(Base() + "Firmware.tar.xz", "old");
    const std::vector<std::vector<UBYTE>> chunks = Chunks(VersionedPackage());
    Send(*mUploader, cUpdateUploader::M_FILE_CHUNK, chunks[0]);
    EXPECT_FALSE(QFileInfo::exists(Base() + "Firmware"));
    EXPECT_LT(QFileInfo(Base() + "Firmware.tar.xz").size(), qint64(cVNNetFileTransfer::kMaxMessageLength));
    EXPECT_TRUE(QFileInfo(work.path() + "/Firmware/keep.txt").isFile());
    EXPECT_TRUE(QFileInfo(work.path() + "/Firmware.tar.xz").isFile());
    QDir::setCurrent(previous);
}

// A link named "Firmware" is removed itself; what it points to is left alone.
TEST_F(UpdateUploaderTest, ALinkNamedLikeTheFolderIsNotFollowed)
{
    QTemporaryDir outside;
    WriteFile(outside.path() + "/precious.txt", "keep");
    QDir().mkpath(Base());
    ASSERT_TRUE(QFile::link(outside.path(), Base() + "Firmware"));
    mUploader->ClearFirmwareFiles();
    EXPECT_FALSE(QFileInfo(Base() + "Firmware").isSymLink());
    EXPECT_TRUE(QFileInfo(outside.path() + "/precious.txt").isFile());
}

// A first chunk announcing more than the disk holds is refused before anything is written.
TEST_F(UpdateUploaderTest, APackageLargerThanTheFreeSpaceIsRefused)
{
    cExpectErrorTraces refused("(.*)not enough free space(.*)");
    mUploader->SetFreeSpaceProbe([](const QString&) { return qint64(50000); });
    Send(*mUploader, cUpdateUploader::M_ADMIN_PASSWORD, Hash(kAdminHash));
    const std::vector<UWORD> replies = Upload(VersionedPackage());
    ASSERT_FALSE(replies.empty());
    EXPECT_EQ(replies[0], M_REPLY_FAIL);
    EXPECT_FALSE(QFileInfo::exists(Base() + "Firmware.tar.xz"));
    ASSERT_FALSE(CannotBegin().empty());
    EXPECT_EQ(CannotBegin().front(), ZeroEnded("Error: File upload error"));
}

// ---- Versions and the confirmation ----

TEST_F(UpdateUploaderTest, ASuccessfulExtractionAnswersTheFourVersions)
{
    Send(*mUploader, cUpdateUploader::M_ADMIN_PASSWORD, Hash(kAdminHash));
    Upload(VersionedPackage());
    std::vector<UBYTE> expected = ZeroEnded("V1.41 - Rev. 78129");
    for (const char* text : {"Unknown", "V1.50 - Rev. 80000", "M4 2.07"}) {
        const std::vector<UBYTE> bytes = ZeroEnded(text);
        expected.insert(expected.end(), bytes.begin(), bytes.end());
    }
    EXPECT_EQ(Ready(), std::vector<std::vector<UBYTE>>{expected});
    EXPECT_TRUE(CannotBegin().empty());
    for (const char* history :
         {"Firmware Upload beginning...", "Firmware update: Current Unit Firmware version V1.41 - Rev. 78129",
          "Firmware update: Current LPC version Unknown",
          "Firmware update: New Unit Firmware version V1.50 - Rev. 80000", "Firmware update: New LPC version M4 2.07",
          "Firmware upload complete - Waiting for confirmation to continue with update"})
        EXPECT_TRUE(mLog.Contains(history)) << history;
}

TEST_F(UpdateUploaderTest, MissingVersionFilesAreNamedUnitFirst)
{
    cExpectErrorTraces missing("(.*)Could not locate (Unit|LPC) version file(.*)", 2);
    Send(*mUploader, cUpdateUploader::M_ADMIN_PASSWORD, Hash(kAdminHash));
    Upload(MakePackage({{"Other.txt", "x"}}));
    EXPECT_EQ(CannotBegin(), std::vector<std::vector<UBYTE>>{ZeroEnded(
                                 "Error: Could not locate Unit version file Could not locate LPC version file ")});
}

TEST_F(UpdateUploaderTest, AFailedExtractionAddsItsExitCodeAndSimplifiedOutput)
{
    cExpectErrorTraces failed("(.*)Firmware upload - Extract failed 2 tar: bad archive(.*)");
    Send(*mUploader, cUpdateUploader::M_ADMIN_PASSWORD, Hash(kAdminHash));
    const QString notAnArchive = mPackageDir.path() + "/Firmware.tar.xz";
    WriteFile(notAnArchive, QByteArray(5000, 'n'));
    Upload(notAnArchive);
    EXPECT_EQ(CannotBegin(), std::vector<std::vector<UBYTE>>{ZeroEnded(
                                 "Error: Could not extract firmware 2 tar: bad archiveCould not extract firmware")});
}

// A confirmation used to write the markers for any peer, without a password; it counts only
// after an authorised upload unpacked.
TEST_F(UpdateUploaderTest, OnlyAnAuthorisedUnpackedUploadIsConfirmed)
{
    const QStringList markers = {".update_requested", ".dsp_update_on_boot_requested", ".reboot_required"};
    {
        cExpectErrorTraces refused("(.*)confirmation refused(.*)", 2);
        Send(*mUploader, cUpdateUploader::M_CONFIRM, {});
        Send(*mUploader, cUpdateUploader::M_ADMIN_PASSWORD, Hash(kAdminHash));
        Send(*mUploader, cUpdateUploader::M_CONFIRM, {}); // authorised, but nothing unpacked
        for (const QString& marker : markers)
            EXPECT_FALSE(QFileInfo::exists(Base() + marker)) << marker.toStdString();
    }
    Upload(VersionedPackage());
    ASSERT_EQ(Ready().size(), 1u);
    Send(*mUploader, cUpdateUploader::M_CONFIRM, {});
    for (const QString& marker : markers) {
        EXPECT_TRUE(QFileInfo(Base() + marker).isFile()) << marker.toStdString();
        EXPECT_EQ(QFileInfo(Base() + marker).size(), 0);
    }
    EXPECT_FALSE(mUploader->IsAuthorised(0));
    EXPECT_TRUE(mLog.Contains("Firmware update confirmed, starting update..."));
    EXPECT_TRUE(mEditor.Received().size() >= 1u);
    EXPECT_EQ(Received(M_REPLY_OK).size(), 3u); // the chunks only: a confirmation has no answer
}

TEST_F(UpdateUploaderTest, CancelDropsTheUploadAndTheAuthorisation)
{
    Send(*mUploader, cUpdateUploader::M_ADMIN_PASSWORD, Hash(kAdminHash));
    const std::vector<std::vector<UBYTE>> chunks = Chunks(VersionedPackage());
    Send(*mUploader, cUpdateUploader::M_FILE_CHUNK, chunks[0]);
    WriteFile(Base() + "Firmware/left.txt", "x");
    const size_t before = mEditor.Received().size();
    Send(*mUploader, cUpdateUploader::M_CANCEL, {});
    EXPECT_EQ(mEditor.Received().size(), before);
    EXPECT_FALSE(mUploader->IsReceiving());
    EXPECT_FALSE(mUploader->IsAuthorised(0));
    EXPECT_FALSE(QFileInfo::exists(Base() + "Firmware.tar.xz"));
    EXPECT_FALSE(QFileInfo::exists(Base() + "Firmware"));
    EXPECT_TRUE(mLog.Contains("Firmware update cancelled..."));
    // The next chunk starts a new transfer rather than appending to the dropped one.
    for (const auto& chunk : chunks)
        Send(*mUploader, cUpdateUploader::M_FILE_CHUNK, chunk);
    EXPECT_EQ(CannotBegin(), std::vector<std::vector<UBYTE>>{ZeroEnded("Error: Authentication Error")});
}

// ---- The report after a restart ----

TEST_F(UpdateUploaderTest, TheRestartReportPerSize)
{
    struct sCase
    {
        const char* lpc;
        bool markerPresent;
        std::vector<UBYTE> golden;
    };
    std::vector<UBYTE> version = ZeroEnded("V1.41 - Rev. 78129");
    auto golden = [&](UBYTE notRestarted, const char* lpc) {
        std::vector<UBYTE> bytes{0, notRestarted};
        bytes.insert(bytes.end(), version.begin(), version.end());
        const std::vector<UBYTE> lpcBytes = ZeroEnded(lpc);
        bytes.insert(bytes.end(), lpcBytes.begin(), lpcBytes.end());
        bytes.push_back(0); // the empty status text
        bytes.push_back(0); // pad
        return bytes;
    };
    const sCase cases[] = {{"", false, golden(0, "")},
                           {"Unknown", false, golden(0, "Unknown")},
                           {"Unknown", true, golden(1, "Unknown")},
                           {"ABCDEFGHIJKLMNOP", false, golden(0, "ABCDEFGHIJKL")}};
    EXPECT_EQ(cases[0].golden.size(), 24u);
    EXPECT_EQ(cases[1].golden.size(), 31u);
    mUploader.reset();
    for (const sCase& c : cases) {
        tNetObjectPtr<cUpdateUploader> uploader = MakeNetObject<cUpdateUploader>(c.lpc, &mProfiles);
        QFile::remove(Base() + ".reboot_required");
        if (c.markerPresent)
            WriteFile(Base() + ".reboot_required", "");
        const size_t before = mEditor.Received().size();
        {
            cPollLockGuard lock; // as the system builder's sync-up runs
            uploader->UpdateNewObject(0, mEditor.GetHandle(), cUpdateUploader::M_REPORT_AFTER_RESTART,
                                      cUpdateUploader::M_REPORT_AFTER_RESTART);
        }
        cFrameworkScope::PollAll();
        const std::vector<sSeenMessage> seen = mEditor.Received();
        ASSERT_EQ(seen.size(), before + 1) << c.lpc;
        EXPECT_EQ(seen.back().method, cUpdateUploader::M_REPORT_AFTER_RESTART);
        EXPECT_EQ(seen.back().payload, c.golden) << c.lpc << " " << c.markerPresent;
    }
}

// ---- Checksums and the copy-based update ----

TEST_F(UpdateUploaderTest, ChecksumsCompareTheFirstFieldInLowerCase)
{
    const QString file = mPackageDir.path() + "/part.bin";
    WriteFile(file, "firmware bytes");
    const QByteArray digest = QCryptographicHash::hash("firmware bytes", QCryptographicHash::Md5).toHex();
    const struct
    {
        const char* label;
        QByteArray sumFile; // empty: no checksum file
        bool expected;
    } cases[] = {
        {"Match", digest + "  part.bin\n", true},
        {"MatchWithLeadingBlanks", "   " + digest + "\tpart.bin\n", true},
        {"UpperCase", digest.toUpper() + "  part.bin\n", false},
        {"Prefix", digest.left(31) + "  part.bin\n", false},
        {"Longer", digest + "0  part.bin\n", false},
        {"Other", QByteArray(32, '0') + "\n", false},
        {"NoChecksumFile", QByteArray(), false},
    };
    for (const auto& c : cases) {
        QFile::remove(file + ".md5");
        if (!c.sumFile.isEmpty())
            WriteFile(file + ".md5", c.sumFile);
        EXPECT_EQ(cUpdateUploader::CheckChecksum(file), c.expected) << c.label;
    }
    EXPECT_FALSE(cUpdateUploader::CheckChecksum(mPackageDir.path() + "/missing.bin"));
}

TEST_F(UpdateUploaderTest, TheCopyBasedUpdateRunsItsStepsInOrder)
{
    std::vector<QString> commands;
    mUploader.reset();
    tNetObjectPtr<cUpdateUploader> uploader =
        MakeNetObject<cUpdateUploader>("", &mProfiles, [&](const QString& command, int*, QString*) {
            commands.push_back(command);
            return true;
        });
    const QString b = Base();
    WriteFile(b + "PembleFirmware/PembleUnit", "unit");
    WriteFile(b + "PembleFirmware/PembleUnit.md5",
              QCryptographicHash::hash("unit", QCryptographicHash::Md5).toHex() + "\n");
    WriteFile(b + "PembleFirmware/uImage", "kernel"); // no checksum: skipped
    WriteFile(b + "PembleFirmware/GIFsAndImages/a.gif", "gif");
    WriteFile(b + "Firmware.tar.xz", "package");
    uploader->DoUpdatePemAndTav();
    EXPECT_EQ(commands,
              (std::vector<QString>{"cp " + b + "PembleFirmware/PembleUnit " + b,
                                    "cp -r " + b + "PembleFirmware/GIFsAndImages " + b, "sync", "/sbin/reboot"}));
    EXPECT_FALSE(QFileInfo::exists(b + "Firmware.tar.xz"));
    EXPECT_TRUE(mLog.Contains("Update complete, rebooting..."));
}

// ---- Mutated streams (ASan) ----

// Chunks and password messages cut, flipped and reordered: every transfer that ends is answered,
// nothing is written outside the update folder, and the uploader takes the next clean upload.
TEST_F(UpdateUploaderTest, MutatedStreamsAreAnsweredAndStayInTheirFolder)
{
    cExpectErrorTraces any;
    const std::vector<std::vector<UBYTE>> clean = Chunks(
        MakePackage({{"OrvelUnitVersion", "V2.00\n"}, {"OrvelM4Version", "M4\n"}, {"Big.bin", Incompressible(45000)}}));
    QTemporaryDir work;
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    std::mt19937 random(109);
#if defined(__SANITIZE_THREAD__)
    // The streams are for AddressSanitizer; under ThreadSanitizer (one thread here) a few do.
    constexpr int kStreams = 50;
#else
    constexpr int kStreams = 2000;
#endif
    for (int stream = 0; stream < kStreams; ++stream) {
        std::vector<std::vector<UBYTE>> messages = clean;
        const int mutations = 1 + int(random() % 4);
        for (int m = 0; m < mutations; ++m) {
            std::vector<UBYTE>& message = messages[random() % messages.size()];
            switch (random() % 5) {
            case 0: message.resize(random() % (message.size() + 1)); break;
            case 1:
                if (!message.empty())
                    message[random() % std::min<size_t>(message.size(), 64)] ^= UBYTE(1u << (random() % 8));
                break;
            case 2: std::swap(messages[random() % messages.size()], message); break;
            case 3: messages.erase(messages.begin() + long(random() % messages.size())); break;
            default: message.assign(random() % 40, UBYTE(random())); break;
            }
            if (messages.empty())
                break;
        }
        if (random() % 2)
            Send(*mUploader, cUpdateUploader::M_ADMIN_PASSWORD, std::vector<UBYTE>(random() % 6, UBYTE(random())));
        for (const auto& message : messages)
            Send(*mUploader, cUpdateUploader::M_FILE_CHUNK, message);
        Send(*mUploader, cUpdateUploader::M_CANCEL, {});
    }
    QDirIterator it(work.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    EXPECT_FALSE(it.hasNext()) << "written outside the update folder";
    QDir::setCurrent(previous);
    Send(*mUploader, cUpdateUploader::M_ADMIN_PASSWORD, Hash(kAdminHash));
    const size_t readyBefore = Ready().size();
    for (const auto& chunk : clean)
        Send(*mUploader, cUpdateUploader::M_FILE_CHUNK, chunk);
    EXPECT_EQ(Ready().size(), readyBefore + 1);
}

} // namespace
} // namespace UpdateUploaderTest
