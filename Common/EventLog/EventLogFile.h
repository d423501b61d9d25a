#pragma once

#include <QtCore/QFileInfo>
#include <QtCore/QList>
#include <QtCore/QString>

#include <memory>

class QDir;
class QSharedMemory;
class QTextStream;
struct sTraceEvent;

/// Time pattern of a log line; always read and written with English day and month names.
extern const char* const kEventLogTimePattern;
/// Separator between the parts of a log line.
extern const char* const kEventLogDelimiter;
/// Key base of the shared-memory keys that number running instances.
extern const char* const kEventLogInstanceKeyBase;

QString EscapeEventlogCharacters(QString text);
QString UnescapeEventlogCharacters(QString text);

/// Writes one log line (time, escaped text, level, value) and flushes the stream.
QTextStream& operator<<(QTextStream& stream, const sTraceEvent& event);
/// Reads one log line into event, changing only the fields the line gives; start from a
/// default record. A line that is not 2 to 4 parts gives an empty text and nothing else.
QTextStream& operator>>(QTextStream& stream, sTraceEvent& event);
/// The same, and tells whether the line was a record: 2 to 4 parts. A time that does not read
/// is kept as an invalid time (a record still); a line of other parts (garbage) gives false.
bool ReadEventLogLine(QTextStream& stream, sTraceEvent& event);

/// Holds the shared-memory key that numbers this running instance among the instances
/// logging into the same folder. Owned by whoever names the log file; any one thread.
class cEventLogInstanceKey
{
public:
    cEventLogInstanceKey();
    ~cEventLogInstanceKey();
    cEventLogInstanceKey(const cEventLogInstanceKey&) = delete;
    cEventLogInstanceKey& operator=(const cEventLogInstanceKey&) = delete;

    /// Takes the first free key of keyBase ("<keyBase> 1" to "<keyBase> 9") and returns the
    /// log-file suffix: "" for the first, ".instanceN" for key N, ".instance10" when all are
    /// held. A key left behind by an instance that died is released and reused.
    QString Acquire(const QString& keyBase);

    static constexpr int kKeyCount = 9;

private:
    std::unique_ptr<QSharedMemory> mSegment;
};

/// The suffix of this process's log file; the key is held for the life of the process.
QString CreateUniqueLoggingSuffixForApp();

namespace nEventLogFiles {

/// Files of logDirectory whose names begin with logFileName, by name descending.
QList<QFileInfo> ListLogFiles(const QDir& logDirectory, const QString& logFileName);
/// The entries of a ListLogFiles() list that are read back at start: its last two, oldest first.
QList<QFileInfo> FilesToReadBack(const QList<QFileInfo>& logFiles);
/// Path of the file at depth: the main path at 0, "<main>.<depth>" otherwise.
QString RotatedFilePath(const QString& mainPath, short depth);
/// Shifts the set up from depth (main -> .1 -> .2 ... .maxDepth deleted), stopping at the first
/// gap; returns the path at depth. A failed rename is reported and the shift goes on.
QString RotateFile(const QString& mainPath, short depth, short maxDepth);

} // namespace nEventLogFiles
