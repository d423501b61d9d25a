#pragma once

#include "Common/EventLog/BaseEventLogger.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QList>
#include <QtCore/QString>

#include <atomic>

class QFile;
class QTimerEvent;

/// The event logger the program runs: keeps the records in a rotating set of log files,
/// reads the newest two back at start, writes new records once a second, and removes, copies
/// and exports the logs on request. Created on the starting thread, then lives on the logger's
/// thread, where every operation below runs (PublicReleaseFiles excepted).
class cFileEventLogger : public cBaseEventLogger
{
    Q_OBJECT

public:
    /// The main file rotates once it holds more than this many bytes.
    static constexpr qint64 kMaxMainFileBytes = 25000;
    /// Rotated files kept beside the main file (".1" newest to ".10").
    static constexpr short kMaxRotatedFiles = 10;
    /// During a flush the size is checked after every this many records.
    static constexpr int kRotateCheckInterval = 10;

    /// Stores the folders and the main file name; touches no file.
    cFileEventLogger(QDir LogDirectory, QString LogFileName, QDir ExportDirectory);
    /// The main file's name, fixed at construction (any thread).
    const QString& LogFileName() const { return mLogFileName; }
    /// Unless released: flushes what is left and closes the main file.
    ~cFileEventLogger() override;

    /// Rotates the set when the main file has grown past kMaxMainFileBytes and returns true;
    /// the caller then reopens the main file. Opens the main file read-only to measure it when
    /// it was closed (and leaves it so when nothing rotated).
    bool Rotate();
    /// Appends the records not yet in the files to the main file, rotating on the way.
    void Flush();
    /// Closes the main file and opens it again for appending.
    void ReopenMainLogFile();
    /// Replaces the kept records by those of the two newest log files, numbered -D ... -1,
    /// then opens the main file for appending (ending a last line cut short first). Lines that
    /// are no record are skipped with a warning; a time that does not read stays invalid.
    void ReadLogFiles();
    /// The log files of the folder (every name that begins with the main name), by name
    /// descending.
    QList<QFileInfo> ListLogFiles() const;
    /// Shifts the rotated files up from depth; returns the path at depth.
    QString RotateFile(short Depth, short MaxDepth);
    /// Deletes the "*.dmp" files of the log folder.
    void CleanUpDumpFiles();
    /// Any other thread: has the logger's thread flush and close the main file for good, and
    /// waits until it has.
    void PublicReleaseFiles();

    /// Copies the tree below Source into Destination without overwriting; false with Error set
    /// at the first failure.
    static bool CopyDirectoryRecursively(const QString& Source, const QString& Destination, QString& Error);

signals:
    void RequestingReleaseFiles();

public slots:
    /// Logger's thread: stops the timer, flushes what is left and closes the main file; once.
    void ReleaseFile();

protected:
    void timerEvent(QTimerEvent* event) override;
    void InitOnThread() override;
    void InsertEventToList(const sTraceEvent& event) override;
    void PermanentlyRemoveAllLogsSlot() override;
    void CopyEventLogsSlot() override;
    void ArchiveEventLogsSlot(QString EventLogArchiveFilePath) override;

    QDir mLogDirectory;
    QString mLogFileName;
    QDir mExportDirectory;
    QFileInfo mLogFileInfo;
    QFile* mLogFile = nullptr; // owned; made on the logger's thread
    int mFlushedCount = 0;     // records at the front of the list already in the files
    // Set once on the logger's thread; PublicReleaseFiles polls it from another.
    std::atomic<bool> mFilesReleased{false};
    bool mReadingLogFiles = false; // suppresses flushing while the files are read back

private:
    /// Opens the main file read-write at its end; false when it cannot be opened.
    bool OpenMainLogFileForAppend();
    /// Flush, rotate and close, as at release and at the end.
    void CloseForGood();
};
