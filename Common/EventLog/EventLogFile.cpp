#include "Common/EventLog/EventLogFile.h"

#include "Common/EventLog/TraceEvent.h"
#include "Common/Misc/SharedMemoryKey.h"
#include "VNNet/Core/DebugTrace.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QLocale>
#include <QtCore/QSharedMemory>
#include <QtCore/QStringList>
#include <QtCore/QTextStream>

#include <algorithm>

const char* const kEventLogTimePattern = "ddd MMM d yyyy hh:mm:ss.zzz";
const char* const kEventLogDelimiter = " :: ";
const char* const kEventLogInstanceKeyBase = "VDXSystemManagerLog V1.41";

namespace {

// The line format is fixed: a log written on one machine must read back on any other.
const QLocale& LogLocale()
{
    static const QLocale locale = QLocale::c();
    return locale;
}

} // namespace

QString EscapeEventlogCharacters(QString text)
{
    text.replace(QLatin1String("&"), QLatin1String("&amp;"));
    // Line feeds first: the space one becomes may complete a delimiter ("a\n:: b"), which must
    // then be escaped like any other, or the line reads back as the wrong fields.
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1String(kEventLogDelimiter), QLatin1String("&delim;"));
    return text;
}

QString UnescapeEventlogCharacters(QString text)
{
    text.replace(QLatin1String("&delim;"), QLatin1String(kEventLogDelimiter));
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

QTextStream& operator<<(QTextStream& stream, const sTraceEvent& event)
{
    const QString delimiter = QLatin1String(kEventLogDelimiter);
    stream << LogLocale().toString(event.DateTime, QLatin1String(kEventLogTimePattern)) << delimiter
           << EscapeEventlogCharacters(QString::fromUtf8(event.Text)) << delimiter << QString::number(int(event.Level))
           << delimiter << QString::number(event.Value) << '\n';
    stream.flush();
    return stream;
}

QTextStream& operator>>(QTextStream& stream, sTraceEvent& event)
{
    ReadEventLogLine(stream, event);
    return stream;
}

bool ReadEventLogLine(QTextStream& stream, sTraceEvent& event)
{
    const QString line = stream.readLine();
    const QStringList parts = line.split(QLatin1String(kEventLogDelimiter), Qt::KeepEmptyParts);
    if (parts.size() < 2 || parts.size() > 4) {
        event.Text[0] = '\0';
        return false;
    }
    event.DateTime = LogLocale().toDateTime(parts[0], QLatin1String(kEventLogTimePattern));
    QString text = parts[1];
    QString level = parts.size() >= 3 ? parts[2] : QString();
    if (parts.size() == 4) {
        // The text is the one field that may hold colons: a text ending in " ::" makes a
        // delimiter with the one after it, so the level and value are taken from the line's end.
        const QLatin1String delimiter(kEventLogDelimiter);
        const int textStart = line.indexOf(delimiter) + delimiter.size();
        const int valueDelimiter = line.lastIndexOf(delimiter);
        const int levelDelimiter = line.lastIndexOf(delimiter, valueDelimiter - delimiter.size());
        text = line.mid(textStart, levelDelimiter - textStart);
        level = line.mid(levelDelimiter + delimiter.size(), valueDelimiter - levelDelimiter - delimiter.size());
    }
    event.SetText(UnescapeEventlogCharacters(text).toUtf8());
    event.Level = EventLogger::eEventLogLevel(level.toInt());
    event.Value = parts.size() == 4 ? parts[3].toInt() : -1;
    return true;
}

cEventLogInstanceKey::cEventLogInstanceKey() = default;

cEventLogInstanceKey::~cEventLogInstanceKey() = default;

QString cEventLogInstanceKey::Acquire(const QString& keyBase)
{
    mSegment = std::make_unique<QSharedMemory>();
    for (int i = 1; i <= kKeyCount; ++i) {
        mSegment->setKey(QStringLiteral("%1 %2").arg(keyBase).arg(i));
        // A key another instance holds, or took at the same moment, is passed over: sharing its
        // file would mix two instances' logs.
        if (ClaimSharedMemoryKey(*mSegment, QSharedMemory::ReadOnly) != eSharedMemoryClaim::Taken)
            continue;
        return i == 1 ? QString() : QStringLiteral(".instance%1").arg(i);
    }
    // Holding an attachment to another instance's key would keep it alive after that
    // instance dies; let it go.
    mSegment.reset();
    return QStringLiteral(".instance%1").arg(kKeyCount + 1);
}

QString CreateUniqueLoggingSuffixForApp()
{
    static cEventLogInstanceKey key;
    return key.Acquire(QLatin1String(kEventLogInstanceKeyBase));
}

namespace nEventLogFiles {

QList<QFileInfo> ListLogFiles(const QDir& logDirectory, const QString& logFileName)
{
    return logDirectory.entryInfoList(QStringList{logFileName + QLatin1Char('*')}, QDir::NoFilter,
                                      QDir::Name | QDir::Reversed);
}

QList<QFileInfo> FilesToReadBack(const QList<QFileInfo>& logFiles)
{
    return logFiles.mid(std::max(0, logFiles.size() - 2));
}

QString RotatedFilePath(const QString& mainPath, short depth)
{
    return depth == 0 ? mainPath : mainPath + QLatin1Char('.') + QString::number(depth);
}

QString RotateFile(const QString& mainPath, short depth, short maxDepth)
{
    const QString path = RotatedFilePath(mainPath, depth);
    if (!QFile::exists(path))
        return path;
    if (depth < maxDepth) {
        const QString next = RotateFile(mainPath, short(depth + 1), maxDepth);
        if (!QFile::rename(path, next))
            DEBUG_ERR_TRACE("Failed to move file while rotating event logs");
    } else {
        QFile::remove(path);
    }
    return path;
}

} // namespace nEventLogFiles
