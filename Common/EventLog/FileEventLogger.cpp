#include "Common/EventLog/FileEventLogger.h"

#include "Common/ArchiveManager.h"
#include "Common/EventLog/EventLogFile.h"
#include "VNNet/Core/DebugTrace.h"

#include <QtCore/QFile>
#include <QtCore/QStringList>
#include <QtCore/QTextStream>
#include <QtCore/QThread>
#include <QtCore/QTimerEvent>

#include <chrono>
#include <memory>
#include <thread>
#include <utility>

namespace {

// The files hold UTF-8 whatever the locale, so that a log reads back the same everywhere.
const char* const kLogFileCodec = "UTF-8";

std::unique_ptr<QTextStream> MakeLogStream(QFile* file)
{
    auto stream = std::make_unique<QTextStream>(file);
    stream->setCodec(kLogFileCodec);
    return stream;
}

} // namespace

cFileEventLogger::cFileEventLogger(QDir LogDirectory, QString LogFileName, QDir ExportDirectory)
    : mLogDirectory(std::move(LogDirectory))
    , mLogFileName(std::move(LogFileName))
    , mExportDirectory(std::move(ExportDirectory))
    , mLogFileInfo(mLogDirectory, mLogFileName)
{
}

cFileEventLogger::~cFileEventLogger()
{
    if (!mFilesReleased)
        CloseForGood();
    delete mLogFile;
}

void cFileEventLogger::InitOnThread()
{
    mLogFile = new QFile(mLogFileInfo.absoluteFilePath());
    InitBaseOnThread();
    if (!mLogDirectory.exists() && !mLogDirectory.mkpath(QStringLiteral(".")))
        DEBUG_ERR_TRACE("Could not create the event log folder %s", qPrintable(mLogDirectory.absolutePath()));
    // A main file that an earlier run left oversized is rotated away before reading back.
    Rotate();
    ReadLogFiles();
    connect(this, &cFileEventLogger::RequestingReleaseFiles, this, &cFileEventLogger::ReleaseFile,
            Qt::QueuedConnection);
    SetInitComplete();
}

bool cFileEventLogger::Rotate()
{
    if (!mLogFile)
        return false;
    if (!mLogFile->isOpen())
        mLogFile->open(QIODevice::ReadOnly);
    if (mLogFile->size() <= kMaxMainFileBytes)
        return false;
    mLogFile->close();
    RotateFile(0, kMaxRotatedFiles);
    return true;
}

bool cFileEventLogger::OpenMainLogFileForAppend()
{
    if (mLogFile->isOpen())
        mLogFile->close();
    if (!mLogFile->open(QIODevice::ReadWrite | QIODevice::Text))
        return false;
    const qint64 size = mLogFile->size();
    mLogFile->seek(size);
    // A last line cut short (a write torn by a crash) gets its end first, so that the next
    // record starts a line of its own instead of merging into it.
    char last = '\n';
    if (size > 0 && mLogFile->seek(size - 1) && mLogFile->getChar(&last) && last != '\n') {
        mLogFile->seek(size);
        mLogFile->putChar('\n');
    }
    mLogFile->seek(mLogFile->size());
    return true;
}

void cFileEventLogger::ReopenMainLogFile()
{
    if (!mLogFile)
        return;
    if (!OpenMainLogFileForAppend())
        DEBUG_ERR_TRACE("Failed to open log file: %s\n%s", qPrintable(mLogFile->errorString()),
                        qPrintable(mLogFile->fileName()));
}

void cFileEventLogger::Flush()
{
    // A file left open read-only (to measure it) takes no lines either.
    if (mReadingLogFiles || !mLogFile || !mLogFile->isWritable())
        return;
    bool rotated = false;
    std::unique_ptr<QTextStream> stream = MakeLogStream(mLogFile);
    while (mFlushedCount < mRecentEvents.size()) {
        // A main file that could not be reopened after a rotation takes nothing more: the
        // remaining records stay pending instead of being counted as written.
        if (!mLogFile->isWritable())
            break;
        *stream << mRecentEvents[mFlushedCount];
        if (mFlushedCount % kRotateCheckInterval == 0 && Rotate()) {
            rotated = true;
            if (OpenMainLogFileForAppend())
                stream = MakeLogStream(mLogFile);
            else
                DEBUG_ERR_TRACE("Failed to open log file");
        }
        ++mFlushedCount;
    }
    mUnflushedEvents = mFlushedCount < mRecentEvents.size();
    if (rotated)
        ReopenMainLogFile();
    if (mLogFile->isOpen())
        mLogFile->flush();
}

void cFileEventLogger::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != mTimerId) {
        cBaseEventLogger::timerEvent(event);
        return;
    }
    if (!mFilesReleased && mUnflushedEvents) {
        Flush();
        if (Rotate())
            ReopenMainLogFile();
    }
    // Kept running only while records still wait (a file that took no lines); the next record
    // starts it again.
    if (mFilesReleased || !mUnflushedEvents)
        StopFlushTimer();
}

QList<QFileInfo> cFileEventLogger::ListLogFiles() const
{
    return nEventLogFiles::ListLogFiles(mLogDirectory, mLogFileName);
}

QString cFileEventLogger::RotateFile(short Depth, short MaxDepth)
{
    return nEventLogFiles::RotateFile(mLogFileInfo.absoluteFilePath(), Depth, MaxDepth);
}

void cFileEventLogger::ReadLogFiles()
{
    if (mLogFile->isOpen())
        mLogFile->close();
    const QList<QFileInfo> logFiles = ListLogFiles();
    mReadingLogFiles = true;
    mRecentEvents.clear();

    for (const QFileInfo& info : nEventLogFiles::FilesToReadBack(logFiles)) {
        QFile file(info.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            DEBUG_ERR_TRACE("Could not open file %s", qPrintable(info.fileName()));
            continue;
        }
        std::unique_ptr<QTextStream> stream = MakeLogStream(&file);
        int damaged = 0;
        while (!stream->atEnd()) {
            sTraceEvent event;
            // A line that is not 2 to 4 fields (garbage) is no record: skip it and keep the
            // rest. One whose time does not read is kept with an invalid time.
            if (ReadEventLogLine(*stream, event))
                InsertEventToList(event);
            else
                ++damaged;
        }
        file.close();
        // A warning, not an error: the kept records are fine, and a start-up must not look
        // as if an error had occurred.
        if (damaged > 0)
            DEBUG_NOTIF_TRACE("Skipped %d damaged lines of event log file %s", damaged, qPrintable(info.fileName()));
    }

    const int count = mRecentEvents.size();
    mFlushedCount = count; // they are all in the files already
    if (mNextEventIndex > count)
        mNextEventIndex = count;
    for (int i = 0; i < count; ++i)
        mRecentEvents[i].Index = i - count;

    ReopenMainLogFile();
    mReadingLogFiles = false;
}

void cFileEventLogger::InsertEventToList(const sTraceEvent& event)
{
    if (CheckIfMaxReached()) {
        // Nothing written yet: write before the oldest record leaves the list.
        if (mFlushedCount == 0 && !mReadingLogFiles)
            Flush();
        if (mFlushedCount != 0)
            --mFlushedCount; // the oldest record, already written, is about to leave
    }
    cBaseEventLogger::InsertEventToList(event);
}

void cFileEventLogger::CleanUpDumpFiles()
{
    const QStringList dumps =
        mLogDirectory.entryList(QStringList{QStringLiteral("*.dmp")}, QDir::NoFilter, QDir::Unsorted);
    for (const QString& name : dumps)
        QFile::remove(mLogDirectory.filePath(name));
    if (!dumps.isEmpty())
        DEBUG_DIAGNOSTIC_TRACE("Removed %d dump files from %s", int(dumps.size()), qPrintable(mLogDirectory.path()));
}

void cFileEventLogger::PermanentlyRemoveAllLogsSlot()
{
    if (mLogFile->isOpen())
        mLogFile->close();
    for (const QFileInfo& info : ListLogFiles())
        QFile::remove(info.absoluteFilePath());
    CleanUpDumpFiles();
    mRecentEvents.clear();
    mUnflushedEvents = false;
    mErrorEventOccurred = false;
    emit EventLogsCleared();
    ReadLogFiles();
}

bool cFileEventLogger::CopyDirectoryRecursively(const QString& Source, const QString& Destination, QString& Error)
{
    const QDir source(Source);
    for (const QString& folder : source.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!CopyDirectoryRecursively(source.filePath(folder), Destination + QLatin1Char('/') + folder, Error))
            return false;
    }
    if (!QDir(Destination).exists() && !QDir().mkpath(Destination)) {
        Error = QStringLiteral("Failed to create directory '%1'").arg(Destination);
        return false;
    }
    for (const QString& name : source.entryList(QDir::Files | QDir::NoDotAndDotDot)) {
        QFile file(source.filePath(name));
        const QString target = Destination + QLatin1Char('/') + name;
        if (!file.copy(target)) {
            Error = QStringLiteral("Failed to copy file '%1' to '%2' %3")
                        .arg(QFileInfo(file).absoluteFilePath(), target, file.errorString());
            return false;
        }
    }
    return true;
}

void cFileEventLogger::CopyEventLogsSlot()
{
    if (mUnflushedEvents)
        Flush();
    const QString destination = mExportDirectory.absolutePath();
    // Start from an empty export folder: files of an earlier copy that was never archived
    // would otherwise block this copy and be exported in place of the current logs.
    if (mExportDirectory.exists() && !QDir(destination).removeRecursively())
        DEBUG_ERR_TRACE("Failed to remove export directory");
    QString error;
    if (!CopyDirectoryRecursively(mLogDirectory.absolutePath(), destination, error)) {
        DEBUG_ERR_TRACE("%s", qPrintable(error));
        // A partial copy must not be archived as if it were the logs; without the folder
        // the archive request fails.
        QDir(destination).removeRecursively();
    }
    emit EventLogsCopied();
}

void cFileEventLogger::ArchiveEventLogsSlot(QString EventLogArchiveFilePath)
{
    if (EventLogArchiveFilePath.isEmpty()) {
        DEBUG_ERR_TRACE("No path given for the event log archive");
        emit EventLogsArchived(false);
        return;
    }
    // An archive left by an earlier export must not pass for this one's result.
    const QString written =
        cArchiveManager::GetArchiveFileName(EventLogArchiveFilePath, cArchiveManager::GzipCompression);
    const QStringList paths = {EventLogArchiveFilePath, written};
    for (const QString& path : paths) {
        const QFileInfo stale(path);
        if ((stale.isFile() || stale.isSymLink()) && !QFile::remove(path))
            DEBUG_ERR_TRACE("Could not remove the earlier event log archive %s", qPrintable(path));
    }
    const bool packed = cArchiveManager::ArchiveDirectory(mExportDirectory.absolutePath(), EventLogArchiveFilePath,
                                                          cArchiveManager::GzipCompression, nullptr);
    // An archive with entries missing is no export of the logs: none is left to be sent.
    if (!packed)
        for (const QString& path : paths)
            if (QFileInfo(path).isFile())
                QFile::remove(path);
    if (!QDir(mExportDirectory.absolutePath()).removeRecursively())
        DEBUG_ERR_TRACE("Failed to remove export directory");
    emit EventLogsArchived(packed && QFileInfo(EventLogArchiveFilePath).isFile());
}

void cFileEventLogger::CloseForGood()
{
    CloseFlushTimer();
    if (!mLogFile)
        return;
    if (mUnflushedEvents) {
        Flush();
        Rotate();
    }
    mLogFile->close();
}

void cFileEventLogger::ReleaseFile()
{
    if (mFilesReleased)
        return;
    CloseForGood();
    mFilesReleased = true;
}

void cFileEventLogger::PublicReleaseFiles()
{
    // On the logger's own thread the queued request could never run while we wait.
    if (QThread::currentThread() == thread()) {
        ReleaseFile();
        return;
    }
    emit RequestingReleaseFiles();
    while (!mFilesReleased)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
