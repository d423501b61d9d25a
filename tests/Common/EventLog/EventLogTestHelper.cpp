#include "Common/EventLog/EventLogFile.h"
#include "Common/EventLog/TraceEvent.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QStringList>
#include <QtCore/QTextStream>

#include <cstdio>

// hold-key <key base>: takes an instance key, prints "suffix=<suffix>" and holds the key
//   until standard input closes or the process is killed.
// write-line: prints the log line of a fixed record, then "parsed=" and the time read back
//   from a fixed English line, so that a parent can run it under another system locale.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("hold-key")) {
        cEventLogInstanceKey key;
        const QString suffix = key.Acquire(args[2]);
        std::printf("suffix=%s\n", suffix.toUtf8().constData());
        std::fflush(stdout);
        char buffer[64];
        while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) { }
        return 0;
    }
    if (args.size() == 2 && args[1] == QLatin1String("write-line")) {
        sTraceEvent event("Connection successful", EventLogger::Notification, -1);
        event.DateTime = QDateTime(QDate(2026, 12, 10), QTime(21, 47, 59, 123));
        QString line;
        QTextStream out(&line);
        out << event;
        QString english = QStringLiteral("Sat Jan 3 2026 07:05:09.004 :: x :: 3 :: -1\n");
        QTextStream in(&english);
        sTraceEvent back;
        in >> back;
        std::printf("%sparsed=%s\n", line.toUtf8().constData(),
                    back.DateTime.toString(Qt::ISODateWithMs).toUtf8().constData());
        return 0;
    }
    std::fprintf(stderr, "usage: eventlog_test_helper hold-key <key base> | write-line\n");
    return 2;
}
