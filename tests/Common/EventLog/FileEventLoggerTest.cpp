#include "Common/EventLog/FileEventLogger.h"

#include "Common/EventLog/EventLogFile.h"
#include "Common/EventLog/EventLoggerController.h"
#include "Common/Misc/FileLocations.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTextCodec>
#include <QtCore/QTextStream>
#include <QtCore/QTimerEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new vntest::cTemporaryHome);

using vntest::WaitUntil;

const QString kMainName = QStringLiteral("SystemManagerEventLog.log");

// The file logger driven by hand on the test's thread: start-up, timer ticks and the
// announcements all happen here, so that every step is under the test's control.
class cHandDrivenLogger : public cFileEventLogger
{
public:
    using cFileEventLogger::cFileEventLogger;

    // What the logger announced.
    int mCleared = 0;
    int mCopied = 0;
    std::vector<bool> mArchived;
    int mAccepted = 0;

    void Start()
    {
        connect(this, &cBaseEventLogger::EventOccurred, this, [this] { ++mAccepted; });
        connect(this, &cBaseEventLogger::EventLogsCleared, this, [this] { ++mCleared; });
        connect(this, &cBaseEventLogger::EventLogsCopied, this, [this] { ++mCopied; });
        connect(this, &cBaseEventLogger::EventLogsArchived, this, [this](bool ok) { mArchived.push_back(ok); });
        InitOnThread();
        // The ticks come from Tick() alone; the real one-second timer would race the test.
        mFlushTimerAllowed = false;
    }

    void Tick()
    {
        QTimerEvent event(mTimerId);
        timerEvent(&event);
    }

    QList<sTraceEvent> Kept() const { return mRecentEvents; }
    int FlushedCount() const { return mFlushedCount; }
};

QStringList Texts(const QList<sTraceEvent>& events)
{
    QStringList texts;
    for (const sTraceEvent& event : events)
        texts << QString::fromUtf8(event.Text);
    return texts;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The texts of a log file's lines, read as UTF-8.
QStringList FileTexts(const QString& path)
{
    QStringList texts;
    for (const QByteArray& line : ReadAll(path).split('\n')) {
        if (line.isEmpty())
            continue;
        const QStringList parts = QString::fromUtf8(line).split(QStringLiteral(" :: "));
        texts << (parts.size() >= 2 ? UnescapeEventlogCharacters(parts[1]) : QStringLiteral("<damaged>"));
    }
    return texts;
}

// The texts of the whole set, oldest file first.
QStringList AllWritten(const QString& mainPath)
{
    QStringList written;
    for (int depth = cFileEventLogger::kMaxRotatedFiles; depth >= 0; --depth)
        written << FileTexts(nEventLogFiles::RotatedFilePath(mainPath, short(depth)));
    return written;
}

// Bytes that no compression shrinks.
QByteArray Noise(int size)
{
    QByteArray data(size, '\0');
    QRandomGenerator generator(7);
    for (char& byte : data)
        byte = char(generator.bounded(256));
    return data;
}

void WriteFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(data);
}

QByteArray Line(const QString& text, int level = 3)
{
    sTraceEvent event(text.toUtf8().constData(), EventLogger::eEventLogLevel(level), -1);
    QString line;
    QTextStream stream(&line);
    stream << event;
    return line.toUtf8();
}

// Lines text0 ... text(count-1), each padded to about lineBytes.
QByteArray Lines(const QString& prefix, int count, int padTo = 0)
{
    QByteArray data;
    for (int i = 0; i < count; ++i)
        data += Line((prefix + QString::number(i)).leftJustified(padTo, QLatin1Char('.')));
    return data;
}

struct sRun
{
    int exitCode;
    QString out;
};

sRun RunTar(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("tar"), arguments);
    if (!process.waitForFinished(30000))
        return {-1, QString()};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())};
}

class FileEventLogger : public ::testing::Test
{
public:
    void SetUp() override { ASSERT_TRUE(mTemp.isValid()); }

    void TearDown() override { Stop(); }

    QString LogDir() const { return mTemp.filePath(QStringLiteral("EventLogs")); }
    QString MainPath() const { return LogDir() + QLatin1Char('/') + kMainName; }
    QString ExportDir() const { return mTemp.filePath(QStringLiteral("ExportedEventLogs")); }
    QString ArchivePath() const { return mTemp.filePath(QStringLiteral("ExportedEventLogs.tar.gz")); }

    void Start()
    {
        mLogger = std::make_unique<cHandDrivenLogger>(QDir(LogDir()), kMainName, QDir(ExportDir()));
        // Its own error reports come back to it as records, as in the program.
        cEventLogger::SetInstance(mLogger.get());
        mLogger->Start();
    }

    // The program's end: the logger is deleted on its thread and writes what is left.
    void Stop()
    {
        if (!mLogger)
            return;
        ProcessQueued();
        cEventLogger::SetInstance(nullptr);
        mLogger.reset();
    }

    void Restart()
    {
        Stop();
        Start();
    }

    // Runs what is queued to the logger (reports, requests) until it has accepted total records.
    void Report(const QStringList& texts)
    {
        const int before = mLogger->mAccepted;
        for (const QString& text : texts)
            mLogger->EventLoggerReportEvent(text.toUtf8().constData());
        ASSERT_TRUE(WaitUntil([&] { return mLogger->mAccepted == before + texts.size(); }));
    }

    // Delivers what is queued to the logger, and what that queues in turn (its own reports).
    void ProcessQueued()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
    }

    QTemporaryDir mTemp;
    std::unique_ptr<cHandDrivenLogger> mLogger;
};

TEST_F(FileEventLogger, FirstStartMakesTheFolderAndAnEmptyMainFile)
{
    ASSERT_FALSE(QDir(LogDir()).exists());
    Start();
    EXPECT_TRUE(QFileInfo(MainPath()).isFile());
    EXPECT_EQ(QFileInfo(MainPath()).size(), 0);
    EXPECT_TRUE(mLogger->Kept().isEmpty());
    Report({"first"});
    EXPECT_EQ(mLogger->Kept().at(0).Index, 0);
}

TEST_F(FileEventLogger, RecordsReachTheFileAtTheTickAsUtf8WhateverTheLocale)
{
    // A locale whose encoding cannot hold the text: the file must still be UTF-8.
    struct sLatin1Locale
    {
        QTextCodec* previous = QTextCodec::codecForLocale();
        sLatin1Locale() { QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1")); }
        ~sLatin1Locale() { QTextCodec::setCodecForLocale(previous); }
    } latin1;
    const QString utf8Text = QString::fromUtf8("Lautst\xC3\xA4rke \xE2\x82\xAC 1");
    Start();
    Report({"red & blue :: green", utf8Text, "third"});
    EXPECT_EQ(ReadAll(MainPath()), QByteArray()) << "nothing is written between ticks";

    mLogger->Tick();
    EXPECT_EQ(FileTexts(MainPath()), QStringList({"red & blue :: green", utf8Text, "third"}));
    EXPECT_TRUE(ReadAll(MainPath()).contains("Lautst\xC3\xA4rke \xE2\x82\xAC 1"));
    EXPECT_TRUE(ReadAll(MainPath()).contains(" :: red &amp; blue&delim;green :: 3 :: -1\n"));

    mLogger->Tick();
    Report({"fourth"});
    mLogger->Tick();
    EXPECT_EQ(FileTexts(MainPath()).size(), 4) << "each record is written once";

    Restart();
    EXPECT_EQ(Texts(mLogger->Kept()), QStringList({"red & blue :: green", utf8Text, "third", "fourth"}));
}

TEST_F(FileEventLogger, RecordsSurviveARestartWithNegativeIndices)
{
    Start();
    Report({"a", "b", "c"});
    Restart(); // the end writes what the timer had not written yet

    const QList<sTraceEvent> kept = mLogger->Kept();
    ASSERT_EQ(Texts(kept), QStringList({"a", "b", "c"}));
    EXPECT_EQ(kept[0].Index, -3);
    EXPECT_EQ(kept[2].Index, -1);
    EXPECT_EQ(kept[0].Level, EventLogger::Event);
    EXPECT_EQ(kept[0].Value, -1);
    EXPECT_TRUE(kept[0].DateTime.isValid());

    Report({"d"});
    EXPECT_EQ(mLogger->Kept().last().Index, 0) << "new records count from 0 again";
    mLogger->Tick();
    EXPECT_EQ(FileTexts(MainPath()), QStringList({"a", "b", "c", "d"})) << "read-back records are not written twice";
}

TEST_F(FileEventLogger, AnOversizedMainFileIsRotatedAtStartAndBothFilesReadBack)
{
    WriteFile(MainPath(), Lines("main", 300, 100)); // over 30000 bytes
    WriteFile(MainPath() + ".1", Lines("older", 2));
    ASSERT_GT(QFileInfo(MainPath()).size(), 30000);
    Start();

    EXPECT_EQ(QFileInfo(MainPath()).size(), 0) << "a new main file";
    EXPECT_EQ(FileTexts(MainPath() + ".2").size(), 2);
    EXPECT_EQ(FileTexts(MainPath() + ".1").size(), 300);
    // When the files are listed the set is .2 and .1 (the new main file is made after): both
    // are read back, the older first.
    const QStringList kept = Texts(mLogger->Kept());
    ASSERT_EQ(kept.size(), 302);
    EXPECT_EQ(kept.first(), "older0");
    EXPECT_TRUE(kept[2].startsWith("main0"));
    EXPECT_EQ(mLogger->Kept().first().Index, -302);
}

TEST_F(FileEventLogger, FlushRotatesPastTheSizeLimitAndKeepsEveryLineInOrder)
{
    Start();
    QStringList texts;
    for (int i = 0; i < 150; ++i)
        texts << QStringLiteral("record %1 ").arg(i).leftJustified(300, QLatin1Char('x'));
    Report(texts);
    mLogger->Tick();

    ASSERT_TRUE(QFileInfo::exists(MainPath() + ".1"));
    // The size is checked every ten records, so a file passes the limit by at most ten lines.
    for (const QString& suffix : {QStringLiteral(".1"), QStringLiteral(".2")}) {
        if (!QFileInfo::exists(MainPath() + suffix))
            continue;
        EXPECT_GT(QFileInfo(MainPath() + suffix).size(), cFileEventLogger::kMaxMainFileBytes);
        EXPECT_LT(QFileInfo(MainPath() + suffix).size(), cFileEventLogger::kMaxMainFileBytes + 11 * 400);
    }
    EXPECT_LE(QFileInfo(MainPath()).size(), cFileEventLogger::kMaxMainFileBytes + 11 * 400);
    EXPECT_EQ(AllWritten(MainPath()), texts);
}

TEST_F(FileEventLogger, RotationKeepsAtMostTenOlderFiles)
{
    Start();
    QStringList texts;
    for (int i = 0; i < 1000; ++i)
        texts << QStringLiteral("r%1 ").arg(i).leftJustified(400, QLatin1Char('y'));
    Report(texts);
    mLogger->Tick();
    EXPECT_TRUE(QFileInfo::exists(MainPath() + ".10"));
    EXPECT_FALSE(QFileInfo::exists(MainPath() + ".11"));
    EXPECT_EQ(mLogger->ListLogFiles().size(), 11);
}

TEST_F(FileEventLogger, AFullListOfReadBackRecordsMakesRoomForOneMore)
{
    // Two files of 500 short lines each, both below the rotation size.
    WriteFile(MainPath() + ".1", Lines("o", 500));
    WriteFile(MainPath(), Lines("p", 500));
    ASSERT_LT(QFileInfo(MainPath()).size(), cFileEventLogger::kMaxMainFileBytes);
    Start();
    ASSERT_EQ(mLogger->Kept().size(), 1000);
    EXPECT_EQ(mLogger->FlushedCount(), 1000);

    Report({"new"});
    EXPECT_EQ(mLogger->FlushedCount(), 999);
    EXPECT_EQ(mLogger->Kept().first().Index, -999);
    EXPECT_EQ(Texts(mLogger->Kept()).first(), "o1");
    EXPECT_EQ(Texts(mLogger->Kept()).last(), "new");
    mLogger->Tick();
    const QStringList onFile = FileTexts(MainPath());
    ASSERT_EQ(onFile.size(), 501) << "only the new record is written";
    EXPECT_EQ(onFile.last(), "new");
}

TEST_F(FileEventLogger, ABurstThatFillsTheListIsWrittenBeforeAnyRecordLeavesIt)
{
    Start();
    QStringList texts;
    for (int i = 0; i < 1001; ++i)
        texts << QStringLiteral("burst %1").arg(i);
    Report(texts);
    EXPECT_EQ(AllWritten(MainPath()).size(), 1000) << "the 1001st record forced a write before the tick";
    mLogger->Tick();
    EXPECT_EQ(AllWritten(MainPath()), texts);
}

TEST_F(FileEventLogger, DamagedLinesAreSkippedWithAWarningAndEveryRecordIsKept)
{
    QByteArray data = Line("before");
    data += "garbage without any separator\n";
    data += "\n";
    data += QByteArray(40, '\0') + "\n";
    data += "not a time :: text :: 3 :: -1\n"; // a record whose time does not read
    data += "a :: b :: c :: d :: e\n";
    data += Line("after", 1);
    data += "Thu Dec 10 2026 21:47:59.123 :: torn at the en"; // a write cut short
    WriteFile(MainPath(), data);

    vntest::cTraceCapture capture;
    Start();
    const QString printed = capture.Stop();
    EXPECT_EQ(Texts(mLogger->Kept()), QStringList({"before", "text", "after", "torn at the en"}));
    const sTraceEvent untimed = mLogger->Kept().at(1);
    EXPECT_FALSE(untimed.DateTime.isValid()) << "kept with an invalid time, not dropped";
    EXPECT_EQ(untimed.Level, EventLogger::Event);
    EXPECT_EQ(untimed.Value, -1);
    EXPECT_EQ(mLogger->Kept().at(2).Level, EventLogger::Notification);
    EXPECT_EQ(mLogger->Kept().first().Index, -4);
    EXPECT_TRUE(printed.contains("Notification: Skipped 4 damaged lines of event log file " + kMainName))
        << printed.toStdString();

    // The report is a record like any other, and a warning: start-up raised no error.
    ASSERT_TRUE(WaitUntil([&] { return mLogger->mAccepted == 1; }));
    EXPECT_EQ(mLogger->Kept().last().Level, EventLogger::Notification);
    EXPECT_TRUE(QString::fromUtf8(mLogger->Kept().last().Text).contains("Skipped 4 damaged lines"));
    EXPECT_FALSE(mLogger->HasErrorEventOccurred());
}

// A crash can leave the main file's last line without its end: the next record must still
// start a line of its own (it used to merge into the torn one, and both were lost at the next
// start as one line of five fields).
TEST_F(FileEventLogger, ATornLastLineIsEndedBeforeTheNextRecord)
{
    const QByteArray whole = "Thu Dec 10 2026 21:47:59.123 :: whole :: 3 :: -1\n";
    const QByteArray torn = "Thu Dec 10 2026 21:47:59.124 :: torn at the en";
    WriteFile(MainPath(), whole + torn);
    Start();
    Report({"next"});
    mLogger->Tick();

    const QByteArray written = ReadAll(MainPath());
    EXPECT_TRUE(written.startsWith(whole + torn + "\n")) << written.toStdString();
    EXPECT_EQ(written.count('\n'), 3);
    Restart();
    EXPECT_EQ(Texts(mLogger->Kept()), QStringList({"whole", "torn at the en", "next"}));
    mLogger->Tick();
    EXPECT_EQ(ReadAll(MainPath()).count('\n'), 3) << "a whole file is left as it is";
}

// A log line as written on 10 December 2026, of exactly `bytes` bytes (at least 45).
QByteArray LineOfBytes(int bytes, const QString& label)
{
    const QByteArray head = "Thu Dec 10 2026 21:47:59.123 :: ";
    const QByteArray tail = " :: 3 :: -1\n";
    const int textBytes = bytes - head.size() - tail.size();
    return head + label.toUtf8().leftJustified(textBytes, '.') + tail;
}

struct sStartSizeCase
{
    qint64 mainBytes;
    bool rotated;
};

class FileEventLoggerStartSize : public FileEventLogger, public ::testing::WithParamInterface<sStartSizeCase>
{
};

// The main file rotates only once it holds more than the limit: a file of exactly the limit stays.
TEST_P(FileEventLoggerStartSize, RotatesOnlyAboveTheLimit)
{
    const sStartSizeCase c = GetParam();
    QByteArray data;
    while (data.size() + 200 < c.mainBytes)
        data += LineOfBytes(100, QStringLiteral("old%1").arg(data.size() / 100));
    data += LineOfBytes(int(c.mainBytes - data.size()), QStringLiteral("last"));
    ASSERT_EQ(data.size(), c.mainBytes);
    WriteFile(MainPath(), data);
    Start();
    EXPECT_EQ(QFileInfo::exists(MainPath() + ".1"), c.rotated);
    EXPECT_EQ(QFileInfo(MainPath()).size(), c.rotated ? 0 : c.mainBytes);
}

INSTANTIATE_TEST_SUITE_P(Table, FileEventLoggerStartSize,
                         ::testing::Values(sStartSizeCase{cFileEventLogger::kMaxMainFileBytes - 1, false},
                                           sStartSizeCase{cFileEventLogger::kMaxMainFileBytes, false},
                                           sStartSizeCase{cFileEventLogger::kMaxMainFileBytes + 1, true}));

// During a flush the size is looked at after the records at list positions 0, 10, 20 ... only:
// a file that passes the limit between two checks takes the lines up to the next check.
TEST_F(FileEventLogger, FlushChecksTheSizeEveryTenthRecordOnly)
{
    const QString text = QStringLiteral("new record ").leftJustified(60, QLatin1Char('n'));
    const int newLine = Line(text).size();
    // 240 records read back (positions 0 to 239), five new lines short of the limit: after the
    // records at positions 240 to 245 the file holds exactly the limit, after 246 it is past it,
    // and the next check is after 250.
    const qint64 start = cFileEventLogger::kMaxMainFileBytes - 5 * newLine - newLine;
    QByteArray data = LineOfBytes(int(start - 239 * 100), QStringLiteral("first"));
    for (int i = 1; i < 240; ++i)
        data += LineOfBytes(100, QStringLiteral("old%1").arg(i));
    ASSERT_EQ(data.size(), start);
    WriteFile(MainPath(), data);
    Start();
    ASSERT_EQ(mLogger->Kept().size(), 240);
    ASSERT_FALSE(QFileInfo::exists(MainPath() + ".1"));

    QStringList texts;
    for (int i = 0; i < 20; ++i)
        texts << text;
    Report(texts);
    mLogger->Tick();

    // Positions 240 to 250 went into the file that rotated; 251 to 259 into the new main file.
    EXPECT_EQ(FileTexts(MainPath() + ".1").size(), 240 + 11);
    EXPECT_GT(QFileInfo(MainPath() + ".1").size(), cFileEventLogger::kMaxMainFileBytes);
    EXPECT_EQ(FileTexts(MainPath()).size(), 9);
    EXPECT_FALSE(QFileInfo::exists(MainPath() + ".2"));
}

TEST_F(FileEventLogger, RemovingAllLogsDeletesTheSetAndTheDumpFilesAndStartsAgainAtZero)
{
    WriteFile(MainPath() + ".1", Lines("old", 3));
    WriteFile(LogDir() + "/crash1.dmp", "dump");
    WriteFile(LogDir() + "/crash2.dmp", "dump");
    WriteFile(LogDir() + "/notes.txt", "kept");
    Start();
    Report({"x"});
    mLogger->EventLoggerReportErrorEvent("error");
    ASSERT_TRUE(WaitUntil([&] { return mLogger->HasErrorEventOccurred(); }));
    mLogger->Tick();

    mLogger->PermanentlyRemoveAllLogs();
    ASSERT_TRUE(WaitUntil([&] { return mLogger->mCleared == 1; }));
    EXPECT_FALSE(QFileInfo::exists(MainPath() + ".1"));
    EXPECT_FALSE(QFileInfo::exists(LogDir() + "/crash1.dmp"));
    EXPECT_FALSE(QFileInfo::exists(LogDir() + "/crash2.dmp"));
    EXPECT_TRUE(QFileInfo::exists(LogDir() + "/notes.txt"));
    EXPECT_EQ(QFileInfo(MainPath()).size(), 0) << "a new, empty main file";
    EXPECT_FALSE(mLogger->HasErrorEventOccurred());

    // The dump-file count arrives as the first record after the removal.
    ASSERT_TRUE(WaitUntil([&] { return mLogger->Kept().size() == 1; }));
    const sTraceEvent dumpReport = mLogger->Kept().at(0);
    EXPECT_EQ(dumpReport.Index, 0);
    EXPECT_EQ(dumpReport.Level, EventLogger::Event);
    EXPECT_TRUE(QString::fromUtf8(dumpReport.Text).startsWith("Removed 2 dump files from ")) << dumpReport.Text;
}

// Copies, then archives into a gzip tar that GNU tar lists and unpacks.
TEST_F(FileEventLogger, CopyAndExportPackTheCurrentLogsForGnuTar)
{
    WriteFile(MainPath() + ".1", Lines("older", 2));
    WriteFile(LogDir() + "/sub/unit.log", "unit log\n");
    Start();
    Report({"first copy"});
    mLogger->CopyEventLogs();
    ASSERT_TRUE(WaitUntil([&] { return mLogger->mCopied == 1; }));
    EXPECT_EQ(FileTexts(ExportDir() + "/" + kMainName), QStringList{"first copy"}) << "the copy flushes first";

    // A second copy without an archive in between replaces the first one.
    Report({"second copy"});
    mLogger->CopyEventLogs();
    ASSERT_TRUE(WaitUntil([&] { return mLogger->mCopied == 2; }));
    EXPECT_EQ(FileTexts(ExportDir() + "/" + kMainName), QStringList({"first copy", "second copy"}));

    mLogger->ArchiveEventLogs(ArchivePath().toUtf8().constData());
    ASSERT_TRUE(WaitUntil([&] { return mLogger->mArchived.size() == 1; }));
    EXPECT_TRUE(mLogger->mArchived[0]);
    EXPECT_FALSE(QFileInfo::exists(ExportDir())) << "the export folder is removed";

    const sRun listing = RunTar({"-tzvf", ArchivePath()});
    ASSERT_EQ(listing.exitCode, 0) << listing.out.toStdString();
    const QStringList entries = {"ExportedEventLogs/" + kMainName, "ExportedEventLogs/" + kMainName + ".1",
                                 QStringLiteral("ExportedEventLogs/sub/unit.log")};
    for (const QString& entry : entries)
        EXPECT_TRUE(listing.out.contains(entry)) << entry.toStdString() << "\n" << listing.out.toStdString();

    QTemporaryDir out;
    ASSERT_EQ(RunTar({"-xzf", ArchivePath(), "-C", out.path()}).exitCode, 0);
    EXPECT_EQ(ReadAll(out.filePath("ExportedEventLogs/" + kMainName)), ReadAll(MainPath()));
    EXPECT_EQ(ReadAll(out.filePath("ExportedEventLogs/" + kMainName + ".1")), ReadAll(MainPath() + ".1"));
    EXPECT_EQ(ReadAll(out.filePath("ExportedEventLogs/sub/unit.log")), QByteArray("unit log\n"));
}

TEST_F(FileEventLogger, CopyReportsAFailureAndStillAnnouncesTheCopy)
{
    WriteFile(mTemp.filePath("blocker"), "a file where the export folder's parent should be");
    mLogger = std::make_unique<cHandDrivenLogger>(QDir(LogDir()), kMainName,
                                                  QDir(mTemp.filePath("blocker/ExportedEventLogs")));
    cEventLogger::SetInstance(mLogger.get());
    mLogger->Start();
    Report({"x"});
    vntest::cTraceCapture capture;
    mLogger->CopyEventLogs();
    ASSERT_TRUE(WaitUntil([&] { return mLogger->mCopied == 1; }));
    EXPECT_TRUE(
        capture.Stop().contains("Failed to create directory '" + mTemp.filePath("blocker/ExportedEventLogs") + "'"));
}

TEST(FileEventLoggerCopy, CopyDirectoryRecursivelyNeverOverwritesAndNamesTheFile)
{
    QTemporaryDir temp;
    WriteFile(temp.filePath("src/a.log"), "new a");
    WriteFile(temp.filePath("src/deep/b.log"), "new b");
    WriteFile(temp.filePath("dst/a.log"), "old a");
    QString error;
    EXPECT_FALSE(cFileEventLogger::CopyDirectoryRecursively(temp.filePath("src"), temp.filePath("dst"), error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Failed to copy file '%1' to '%2' ")
                                     .arg(temp.filePath("src/a.log"), temp.filePath("dst/a.log"))))
        << error.toStdString();
    EXPECT_EQ(ReadAll(temp.filePath("dst/a.log")), QByteArray("old a"));
    EXPECT_EQ(ReadAll(temp.filePath("dst/deep/b.log")), QByteArray("new b")) << "sub-folders are copied first";

    QString none;
    EXPECT_TRUE(cFileEventLogger::CopyDirectoryRecursively(temp.filePath("src"), temp.filePath("fresh/x"), none));
    EXPECT_EQ(ReadAll(temp.filePath("fresh/x/deep/b.log")), QByteArray("new b"));
    EXPECT_TRUE(none.isEmpty());
}

// Every failed export says so, and no archive of an earlier export is left to look like its result.
struct sExportFailure
{
    const char* name;
    // Prepares the failure after a good copy (or instead of it); returns what to undo afterwards.
    std::function<std::function<void()>(FileEventLogger&, const QString& archive)> prepare;
};

class FileEventLoggerExportFailure : public FileEventLogger, public ::testing::WithParamInterface<sExportFailure>
{
};

void PrintTo(const sExportFailure& c, std::ostream* os)
{
    *os << c.name;
}

std::function<void()> Nothing()
{
    return [] {};
}

const sExportFailure kExportFailures[] = {
    {"NoCopyBeforeTheArchive", [](FileEventLogger&, const QString&) { return Nothing(); }},
    {"ACopyThatFailedPartWay",
     [](FileEventLogger& self, const QString&) {
         // The main file is copied, then the disk fills up at the big file.
         WriteFile(self.mTemp.filePath("EventLogs/big.bin"), Noise(1 << 20));
         {
             vntest::cFileSizeLimit full(64 * 1024);
             self.mLogger->CopyEventLogs();
             WaitUntil([&] { return self.mLogger->mCopied == 1; });
         }
         return Nothing();
     }},
    {"AnEntryThatCannotBeStored",
     [](FileEventLogger& self, const QString&) {
         // Copied fine, but too long a path for the archive: the archive is written without it.
         const QString deep = QString(200, 'd') + "/" + QString(200, 'e') + "/" + QString(200, 'f');
         WriteFile(self.mTemp.filePath("EventLogs/" + deep + "/x.log"), "x");
         self.mLogger->CopyEventLogs();
         WaitUntil([&] { return self.mLogger->mCopied == 1; });
         EXPECT_TRUE(QFileInfo::exists(self.ExportDir() + "/" + deep + "/x.log"));
         return Nothing();
     }},
    {"TheArchivePathIsAFolder",
     [](FileEventLogger& self, const QString& archive) {
         self.mLogger->CopyEventLogs();
         WaitUntil([&] { return self.mLogger->mCopied == 1; });
         QFile::remove(archive);
         QDir().mkpath(archive);
         return Nothing();
     }},
    {"TheDiskIsFull",
     [](FileEventLogger& self, const QString&) {
         WriteFile(self.mTemp.filePath("EventLogs/big.bin"), Noise(1 << 20));
         self.mLogger->CopyEventLogs();
         WaitUntil([&] { return self.mLogger->mCopied == 1; });
         auto full = std::make_shared<vntest::cFileSizeLimit>(64 * 1024);
         return std::function<void()>([full]() mutable { full.reset(); });
     }},
};

TEST_P(FileEventLoggerExportFailure, ReportsFailureAndLeavesNoOlderArchive)
{
    WriteFile(ArchivePath(), "archive of an earlier export");
    Start();
    Report({"x"});
    vntest::cTraceCapture capture;
    const std::function<void()> undo = GetParam().prepare(*this, ArchivePath());
    mLogger->ArchiveEventLogs(ArchivePath().toUtf8().constData());
    const bool announced = WaitUntil([&] { return mLogger->mArchived.size() == 1; });
    undo();
    const QString printed = capture.Stop();
    ASSERT_TRUE(announced);
    EXPECT_FALSE(mLogger->mArchived[0]);
    EXPECT_FALSE(QFileInfo(ArchivePath()).isFile()) << "no earlier archive remains to be sent";
    EXPECT_TRUE(printed.contains("ERROR: ")) << printed.toStdString();
    EXPECT_FALSE(QFileInfo::exists(ExportDir()));
}

INSTANTIATE_TEST_SUITE_P(Table, FileEventLoggerExportFailure, ::testing::ValuesIn(kExportFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// On the logger's own thread, as the program runs it.

struct sThreadProbe
{
    mutable std::mutex mutex;
    int accepted = 0;
    std::vector<QList<sTraceEvent>> priorLists;

    int Accepted() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return accepted;
    }
    size_t PriorLists() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return priorLists.size();
    }
};

void Attach(cBaseEventLogger* logger, sThreadProbe& probe)
{
    QObject::connect(
        logger, &cBaseEventLogger::EventOccurred, logger,
        [&probe] {
            std::lock_guard<std::mutex> lock(probe.mutex);
            ++probe.accepted;
        },
        Qt::DirectConnection);
    QObject::connect(
        logger, &cBaseEventLogger::SendPriorEventList, logger,
        [&probe](const QList<sTraceEvent>& events) {
            std::lock_guard<std::mutex> lock(probe.mutex);
            probe.priorLists.push_back(events);
        },
        Qt::DirectConnection);
}

TEST(FileEventLoggerThread, RecordsWrittenOnTheLoggersThreadAreReadBackByTheNextRun)
{
    QTemporaryDir temp;
    const QString logDir = temp.filePath("Logs");
    {
        sThreadProbe probe;
        auto* logger = new cFileEventLogger(QDir(logDir), kMainName, QDir(temp.filePath("Export")));
        Attach(logger, probe);
        std::unique_ptr<cEventLoggerController> controller(cEventLoggerController::InitEventLogger(logger));
        for (int i = 0; i < 5; ++i)
            logger->EventLoggerReportNotification(QByteArray::number(i).constData());
        ASSERT_TRUE(WaitUntil([&] { return probe.Accepted() == 5; }));
        logger->PublicReleaseFiles();
        EXPECT_EQ(FileTexts(logDir + "/" + kMainName), QStringList({"0", "1", "2", "3", "4"}))
            << "a release writes and closes the file";
        logger->EventLoggerReportNotification("after the release");
        ASSERT_TRUE(WaitUntil([&] { return probe.Accepted() == 6; }));
    }
    EXPECT_EQ(FileTexts(logDir + "/" + kMainName).size(), 5) << "nothing is written after a release";

    sThreadProbe probe;
    auto* logger = new cFileEventLogger(QDir(logDir), kMainName, QDir(temp.filePath("Export")));
    Attach(logger, probe);
    std::unique_ptr<cEventLoggerController> controller(cEventLoggerController::InitEventLogger(logger));
    logger->RequestPriorEventList(1, 2, 3);
    ASSERT_TRUE(WaitUntil([&] { return probe.PriorLists() == 1; }));
    std::lock_guard<std::mutex> lock(probe.mutex);
    const QList<sTraceEvent>& prior = probe.priorLists[0];
    ASSERT_EQ(Texts(prior), QStringList({"0", "1", "2", "3", "4"}));
    EXPECT_EQ(prior.first().Index, -5);
    EXPECT_EQ(prior.last().Index, -1);
    EXPECT_EQ(prior.first().Level, EventLogger::Notification);
}

// The flush timer wakes the logger's thread only while records wait: none runs at rest, a record
// reaches the file by the timer alone, and the timer then stops until the next record.
TEST(FileEventLoggerThread, TheFlushTimerRunsOnlyWhileRecordsWait)
{
    QTemporaryDir temp;
    const QString mainPath = temp.filePath("Logs") + "/" + kMainName;
    sThreadProbe probe;
    auto* logger = new cFileEventLogger(QDir(temp.filePath("Logs")), kMainName, QDir(temp.filePath("Export")));
    Attach(logger, probe);
    std::unique_ptr<cEventLoggerController> controller(cEventLoggerController::InitEventLogger(logger));
    EXPECT_FALSE(logger->IsFlushTimerRunning()) << "nothing to write after the start";
    for (int round = 0; round < 2; ++round) {
        const QByteArray text = "record " + QByteArray::number(round);
        logger->EventLoggerReportNotification(text.constData());
        ASSERT_TRUE(WaitUntil([&] { return FileTexts(mainPath).size() == round + 1; }, 10000))
            << "written by the timer, round " << round;
        EXPECT_EQ(FileTexts(mainPath).last(), QString::fromUtf8(text));
        EXPECT_TRUE(WaitUntil([&] { return !logger->IsFlushTimerRunning(); })) << "stops once written, round " << round;
    }
}

TEST(FileEventLoggerThread, StartUpRunsTheFileLoggerInTheEventLogFolder)
{
    ASSERT_FALSE(vntest::cTemporaryHome::Path().isEmpty());
    ASSERT_TRUE(cFileLocations::EventLogDirectory().startsWith(vntest::cTemporaryHome::Path()));
    std::unique_ptr<cEventLoggerController> controller(cEventLoggerController::InitEventLogger());
    EXPECT_NE(dynamic_cast<cFileEventLogger*>(cBaseEventLogger::BaseEventLoggerInstance()), nullptr);
    // Another instance on this machine may hold the first name; every name begins the same way.
    const QStringList files = QDir(cFileLocations::EventLogDirectory())
                                  .entryList(QStringList{cFileLocations::SystemManagerEventLogFileName() + "*"});
    EXPECT_FALSE(files.isEmpty()) << "the main file is made at start-up";
    controller.reset();
}

} // namespace
