#include "Common/EventLog/EventLogFile.h"

#include "Common/EventLog/TraceEvent.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QLocale>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTextStream>
#include <QtCore/QUuid>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace EventLogFileTest {
namespace {

const QDateTime kExampleTime(QDate(2026, 12, 10), QTime(21, 47, 59, 123));
const QString kExampleLine = QStringLiteral("Thu Dec 10 2026 21:47:59.123 :: Connection successful :: 1 :: -1");

// Runs a test under a German default locale, whose day and month names differ from English.
class cForeignLocale
{
public:
    cForeignLocale()
        : mPrevious(QLocale())
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    ~cForeignLocale() { QLocale::setDefault(mPrevious); }

private:
    QLocale mPrevious;
};

QString WriteLine(const sTraceEvent& event)
{
    QString text;
    QTextStream stream(&text);
    stream << event;
    return text;
}

sTraceEvent ReadLine(QString text, sTraceEvent event = sTraceEvent())
{
    QTextStream stream(&text);
    stream >> event;
    return event;
}

struct sEscapeCase
{
    const char* name;
    const char* text;
    const char* escaped;
    const char* readBack; // the text after a write and read of a whole line
    int readLevel;        // written at level 3 (Event)
};

void PrintTo(const sEscapeCase& c, std::ostream* os)
{
    *os << c.name;
}

const sEscapeCase kEscapeCases[] = {
    {"AmpersandAndDelimiter", "red & blue :: green", "red &amp; blue&delim;green", "red & blue :: green", 3},
    {"LiteralEscapeText", "a &delim; b", "a &amp;delim; b", "a &delim; b", 3},
    {"EscapedAmpersand", "&amp;", "&amp;amp;", "&amp;", 3},
    {"LineFeedBecomesSpace", "line1\nline2", "line1 line2", "line1 line2", 3},
    // A line feed beside "::" becomes the space of a delimiter: it is turned into one before the
    // delimiters are escaped, or the line would read back as five fields (a peer's text can do it).
    {"LineFeedBeforeColons", "a\n:: b", "a&delim;b", "a :: b", 3},
    {"LineFeedAfterColons", "a ::\nb", "a&delim;b", "a :: b", 3},
    {"LineFeedsAroundColons", "x\n::\ny :: z", "x&delim;y&delim;z", "x :: y :: z", 3},
    {"OverlappingDelimiters", "a :: :: b", "a&delim;:: b", "a :: :: b", 3},
    // Only whole " :: " sequences are escaped: trailing colons make a separator with the next one,
    // and the line, read from its start, lost the text's end and its level.
    {"TrailingColonsBesideTheSeparator", "abc ::", "abc ::", "abc ::", 3},
    {"OnlyColons", " ::", " ::", " ::", 3},
    {"LeadingColons", ":: abc", ":: abc", ":: abc", 3},
    {"Plain", "Connection successful", "Connection successful", "Connection successful", 3},
    {"Utf8", "Lautst\xC3\xA4rke \xE2\x82\xAC", "Lautst\xC3\xA4rke \xE2\x82\xAC", "Lautst\xC3\xA4rke \xE2\x82\xAC", 3},
};

class EventLogEscaping : public ::testing::TestWithParam<sEscapeCase>
{
};

TEST_P(EventLogEscaping, EscapesAndReadsBack)
{
    const sEscapeCase& c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(EscapeEventlogCharacters(text), QString::fromUtf8(c.escaped));

    sTraceEvent event(c.text, EventLogger::Event, -1);
    const QString line = WriteLine(event);
    EXPECT_EQ(line.count(QLatin1Char('\n')), 1) << "one record, one line";
    EXPECT_TRUE(line.contains(QString::fromUtf8(c.escaped)));
    const sTraceEvent back = ReadLine(line);
    EXPECT_STREQ(back.Text, c.readBack);
    EXPECT_EQ(int(back.Level), c.readLevel);
}

INSTANTIATE_TEST_SUITE_P(Table, EventLogEscaping, ::testing::ValuesIn(kEscapeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EventLogLine, WritesTheFixedFormatWhateverTheLocale)
{
    cForeignLocale german;
    sTraceEvent event("Connection successful", EventLogger::Notification, -1);
    event.DateTime = kExampleTime;
    event.Index = 42; // not stored
    EXPECT_EQ(WriteLine(event), kExampleLine + QLatin1Char('\n'));

    const sTraceEvent back = ReadLine(kExampleLine);
    EXPECT_EQ(back.DateTime, kExampleTime);
}

TEST(EventLogLine, SystemLocaleDoesNotChangeTheLine)
{
    // The system locale is fixed when a process starts, so ask a child running under German.
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG", "LANGUAGE"})
        environment.insert(QLatin1String(name), QStringLiteral("de_DE.UTF-8"));
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(VN_EVENTLOG_TEST_HELPER), {QStringLiteral("write-line")});
    ASSERT_TRUE(child.waitForFinished(30000));
    ASSERT_EQ(child.exitCode(), 0);
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_EQ(output, kExampleLine + QStringLiteral("\nparsed=2026-01-03T07:05:09.004\n"));
}

struct sReadCase
{
    const char* name;
    const char* line;
    int time; // kExample, kInvalid or kUnchanged
    const char* text;
    int level;
    int value;
};

void PrintTo(const sReadCase& c, std::ostream* os)
{
    *os << c.name;
}

constexpr int kExample = 0, kInvalid = 1, kUnchanged = 2;

// Each line is read into a record that starts as level 3, value 9 and a valid time, so that
// a field the line does not give shows up unchanged.
const sReadCase kReadCases[] = {
    {"FourParts", "Thu Dec 10 2026 21:47:59.123 :: Connection successful :: 1 :: -1", kExample, "Connection successful",
     1, -1},
    {"Escapes", "Thu Dec 10 2026 21:47:59.123 :: red &amp; blue&delim;green :: 4 :: 17", kExample,
     "red & blue :: green", 4, 17},
    {"TextEndingInColons", "Thu Dec 10 2026 21:47:59.123 :: Zone&delim;x :: :: 4 :: 17", kExample, "Zone :: x ::", 4,
     17},
    {"TwoParts", "Thu Dec 10 2026 21:47:59.123 :: only text", kExample, "only text", 0, -1},
    {"ThreeParts", "Thu Dec 10 2026 21:47:59.123 :: t :: 2", kExample, "t", 2, -1},
    {"LevelNotANumber", "Thu Dec 10 2026 21:47:59.123 :: t :: high :: 5", kExample, "t", 0, 5},
    {"TimeThatDoesNotParse", "yesterday :: t :: 1 :: 2", kInvalid, "t", 1, 2},
    {"GermanNamesDoNotParse", "Do. Dez. 10 2026 21:47:59.123 :: t :: 1 :: 2", kInvalid, "t", 1, 2},
    {"EmptyParts", " ::  ::  :: ", kInvalid, "", 0, 0},
    {"EmptyLine", "", kUnchanged, "", 3, 9},
    {"NoSeparator", "just some text", kUnchanged, "", 3, 9},
    {"FiveParts", "a :: b :: c :: d :: e", kUnchanged, "", 3, 9},
};

class EventLogLineReader : public ::testing::TestWithParam<sReadCase>
{
};

TEST_P(EventLogLineReader, FillsTheFieldsTheLineGives)
{
    const sReadCase& c = GetParam();
    cForeignLocale german;
    sTraceEvent start("previous", EventLogger::Event, 9);
    start.DateTime = kExampleTime.addDays(-1);
    start.Index = -5;
    const sTraceEvent event = ReadLine(QString::fromUtf8(c.line), start);
    switch (c.time) {
    case kExample: EXPECT_EQ(event.DateTime, kExampleTime); break;
    case kInvalid: EXPECT_FALSE(event.DateTime.isValid()); break;
    default: EXPECT_EQ(event.DateTime, start.DateTime); break;
    }
    EXPECT_STREQ(event.Text, c.text);
    EXPECT_EQ(int(event.Level), c.level);
    EXPECT_EQ(event.Value, c.value);
    EXPECT_EQ(event.Index, -5) << "the index is never read";
}

INSTANTIATE_TEST_SUITE_P(Table, EventLogLineReader, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EventLogLineReader, LongTextsAreCutTo511BytesAndLinesReadInSequence)
{
    const QString longText(600, QLatin1Char('w'));
    QString text = QStringLiteral("Thu Dec 10 2026 21:47:59.123 :: ") + longText + QStringLiteral(" :: 3 :: -1\n") +
                   kExampleLine + QLatin1Char('\n');
    QTextStream stream(&text);
    std::vector<sTraceEvent> events;
    while (!stream.atEnd()) {
        sTraceEvent event;
        stream >> event;
        events.push_back(event);
    }
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(std::string(events[0].Text), std::string(511, 'w'));
    EXPECT_STREQ(events[1].Text, "Connection successful");
}

// A folder of log files, each holding its own name, so that moves can be followed.
class EventLogFolder : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(mDir.isValid()); }

    QString Path(const QString& name) const { return mDir.filePath(name); }
    void Make(const QString& name, const QByteArray& content = QByteArray())
    {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content.isEmpty() ? name.toUtf8() : content);
    }
    QStringList Names(const QList<QFileInfo>& files) const
    {
        QStringList names;
        for (const QFileInfo& info : files)
            names << info.fileName();
        return names;
    }
    // name -> content of every file in the folder
    std::map<QString, QString> Contents() const
    {
        std::map<QString, QString> contents;
        for (const QFileInfo& info : QDir(mDir.path()).entryInfoList(QDir::Files)) {
            QFile file(info.filePath());
            if (file.open(QIODevice::ReadOnly))
                contents[info.fileName()] = QString::fromUtf8(file.readAll());
        }
        return contents;
    }

    QTemporaryDir mDir;
    const QString mMain = QStringLiteral("SystemManagerEventLog.log");
};

TEST_F(EventLogFolder, ListsByNameDescendingAndReadsBackTheLastTwo)
{
    for (const char* suffix : {"", ".1", ".2", ".10"})
        Make(mMain + QLatin1String(suffix));
    Make(QStringLiteral("Other.log"));
    const QList<QFileInfo> files = nEventLogFiles::ListLogFiles(QDir(mDir.path()), mMain);
    EXPECT_EQ(Names(files), QStringList({mMain + ".2", mMain + ".10", mMain + ".1", mMain}));
    EXPECT_EQ(Names(nEventLogFiles::FilesToReadBack(files)), QStringList({mMain + ".1", mMain}));

    // A second instance's files begin with the same name and come first.
    Make(mMain + ".instance2");
    Make(mMain + ".instance2.1");
    EXPECT_EQ(
        Names(nEventLogFiles::ListLogFiles(QDir(mDir.path()), mMain)),
        QStringList({mMain + ".instance2.1", mMain + ".instance2", mMain + ".2", mMain + ".10", mMain + ".1", mMain}));
    EXPECT_EQ(Names(nEventLogFiles::ListLogFiles(QDir(mDir.path()), mMain + ".instance2")),
              QStringList({mMain + ".instance2.1", mMain + ".instance2"}));
}

TEST_F(EventLogFolder, ReadsBackASingleFileOrNone)
{
    EXPECT_TRUE(nEventLogFiles::FilesToReadBack(nEventLogFiles::ListLogFiles(QDir(mDir.path()), mMain)).isEmpty());
    Make(mMain);
    EXPECT_EQ(Names(nEventLogFiles::FilesToReadBack(nEventLogFiles::ListLogFiles(QDir(mDir.path()), mMain))),
              QStringList({mMain}));
}

struct sRotateCase
{
    const char* name;
    std::vector<int> present;    // depths present before (0 = main file)
    std::map<int, int> expected; // depth after -> depth it came from
};

void PrintTo(const sRotateCase& c, std::ostream* os)
{
    *os << c.name;
}

const sRotateCase kRotateCases[] = {
    {"Nothing", {}, {}},
    {"MainOnly", {0}, {{1, 0}}},
    {"MainAndFirst", {0, 1}, {{1, 0}, {2, 1}}},
    {"GapStopsTheShift", {0, 1, 3}, {{1, 0}, {2, 1}, {3, 3}}},
    {"NoMainNothingMoves", {1, 2}, {{1, 1}, {2, 2}}},
    {"FullSetDropsTheOldest",
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
     {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}, {7, 6}, {8, 7}, {9, 8}, {10, 9}}},
};

class EventLogRotation : public EventLogFolder, public ::testing::WithParamInterface<sRotateCase>
{
};

QString DepthName(const QString& main, int depth)
{
    return depth == 0 ? main : main + QLatin1Char('.') + QString::number(depth);
}

TEST_P(EventLogRotation, ShiftsTheSetUp)
{
    const sRotateCase& c = GetParam();
    for (int depth : c.present)
        Make(DepthName(mMain, depth));
    EXPECT_EQ(nEventLogFiles::RotateFile(Path(mMain), 0, 10), Path(mMain));

    std::map<QString, QString> expected;
    for (const auto& [to, from] : c.expected)
        expected[DepthName(mMain, to)] = DepthName(mMain, from);
    EXPECT_EQ(Contents(), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, EventLogRotation, ::testing::ValuesIn(kRotateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EventLogFolder, AFailedMoveIsReportedAndRotationGoesOn)
{
    // The oldest slot is a folder that cannot be deleted as a file, so nothing can move up.
    Make(mMain);
    Make(mMain + ".1");
    ASSERT_TRUE(QDir(mDir.path()).mkpath(mMain + ".2/inside"));
    vntest::cRecordingEventLogger logger;
    nEventLogFiles::RotateFile(Path(mMain), 0, 2);

    const auto reports = logger.Reports();
    ASSERT_EQ(reports.size(), 2u) << "one report per failed move";
    for (const auto& report : reports) {
        EXPECT_EQ(report.level, 2);
        EXPECT_TRUE(report.text.contains(QStringLiteral("Failed to move file while rotating event logs")));
    }
    const std::map<QString, QString> unchanged = {{mMain, mMain}, {mMain + ".1", mMain + ".1"}};
    EXPECT_EQ(Contents(), unchanged);
}

// Instance keys: a base of our own per test, so that parallel test processes and a running
// program never share keys.
QString UniqueKeyBase()
{
    return QStringLiteral("VNTestLog %1").arg(QUuid::createUuid().toString(QUuid::Id128));
}

TEST(EventLogInstanceKey, RunningInstancesGetDifferentSuffixes)
{
    const QString base = UniqueKeyBase();
    auto first = std::make_unique<cEventLogInstanceKey>();
    cEventLogInstanceKey second;
    EXPECT_EQ(first->Acquire(base), QString());
    EXPECT_EQ(second.Acquire(base), QStringLiteral(".instance2"));

    first.reset(); // the first instance ends cleanly
    cEventLogInstanceKey third;
    EXPECT_EQ(third.Acquire(base), QString());
}

TEST(EventLogInstanceKey, AllNineHeldGivesInstance10WithoutHoldingAKey)
{
    const QString base = UniqueKeyBase();
    std::vector<std::unique_ptr<cEventLogInstanceKey>> holders;
    for (int i = 1; i <= 9; ++i) {
        holders.push_back(std::make_unique<cEventLogInstanceKey>());
        EXPECT_EQ(holders.back()->Acquire(base), i == 1 ? QString() : QStringLiteral(".instance%1").arg(i));
    }
    cEventLogInstanceKey tenth;
    EXPECT_EQ(tenth.Acquire(base), QStringLiteral(".instance10"));

    // The tenth must not keep the ninth's key alive once the ninth has gone.
    holders.back().reset();
    cEventLogInstanceKey next;
    EXPECT_EQ(next.Acquire(base), QStringLiteral(".instance9"));
}

TEST(EventLogInstanceKey, AKilledInstanceDoesNotKeepItsKey)
{
    const QString base = UniqueKeyBase();
    QProcess child;
    child.start(QStringLiteral(VN_EVENTLOG_TEST_HELPER), {QStringLiteral("hold-key"), base});
    ASSERT_TRUE(child.waitForStarted(30000));
    ASSERT_TRUE(vntest::WaitUntil([&] { return child.canReadLine(); }, 30000));
    EXPECT_EQ(QString::fromUtf8(child.readLine()), QStringLiteral("suffix=\n"));

    // Another process holds the first key while it runs.
    cEventLogInstanceKey whileRunning;
    EXPECT_EQ(whileRunning.Acquire(base), QStringLiteral(".instance2"));

    // Killed without cleaning up: its segment outlives it on this platform, with nobody attached.
    child.kill();
    ASSERT_TRUE(child.waitForFinished(30000));
    cEventLogInstanceKey afterCrash;
    EXPECT_EQ(afterCrash.Acquire(base), QString());
}

// The same with the killed instance's key file gone as well (a cleaned temporary folder): the
// new key file can land on the dead instance's segment, which then used to pass the first key
// over and name this instance's log ".instance2" with no other instance running.
TEST(EventLogInstanceKey, AKilledInstancesSegmentWithoutItsKeyFileDoesNotKeepTheKey)
{
    const QString base = UniqueKeyBase();
    const vntest::cDeadProcessSegments dead(base + QStringLiteral(" 1"));
    ASSERT_GT(dead.Count(), 0);
    cEventLogInstanceKey key;
    EXPECT_EQ(key.Acquire(base), QString());
    if (!dead.KeyFileMetOne())
        GTEST_SKIP() << "the key file took an inode away from every planted segment";
}

} // namespace

} // namespace EventLogFileTest
