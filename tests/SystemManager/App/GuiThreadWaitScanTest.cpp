// The GUI thread never sleeps or spins waiting: the editor's and the GUI components' sources are
// read as written, and a sleep, an event-processing loop or a timer that looks again whether
// something is still busy fails, outside the few files allowed one with their reason.
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>
#include <QtCore/QTextStream>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

struct sWaitRule
{
    const char* what;
    QRegularExpression pattern;
    /// How many lines from the match the rule's second part may follow on (0: the line alone).
    int window = 0;
    QRegularExpression then = {};
};

const std::vector<sWaitRule>& WaitRules()
{
    static const std::vector<sWaitRule> rules = {
        {"sleeps",
         QRegularExpression(QStringLiteral(
             R"re(QThread::(m|u)?sleep\s*\(|\bu?sleep\s*\(|\bnanosleep\s*\(|this_thread::sleep_(for|until)\s*\()re"))},
        {"runs the event loop from inside a step", QRegularExpression(QStringLiteral(R"re(\bprocessEvents\s*\()re"))},
        {"loops while something is busy",
         QRegularExpression(QStringLiteral(R"re(\b(for|while)\s*\(.*\b(IsBusy|isBusy|uploadingFiles)\s*\(\))re"))},
        {"looks again on a timer while something is busy (wait for its report instead)",
         QRegularExpression(QStringLiteral(R"re(\b(IsBusy|isBusy|uploadingFiles)\s*\(\))re")), 3,
         QRegularExpression(QStringLiteral(R"re(singleShot\s*\(|(\.|->)start\s*\()re"))},
    };
    return rules;
}

/// Files allowed a rule, with the reason.
const std::map<QString, const char*>& AllowedWaits()
{
    static const std::map<QString, const char*> allowed = {
        {QStringLiteral("SystemManager/Tools/MakeFactoryConfigs.cpp"),
         "a build tool without an event loop of its own: it turns the loop itself while it waits for a save"},
    };
    return allowed;
}

/// "path:line: what: text" for each line of text that breaks a rule.
QStringList WaitBreaches(const QString& path, const QString& text)
{
    QStringList found;
    if (AllowedWaits().count(path) != 0)
        return found;
    QStringList lines = text.split(QLatin1Char('\n'));
    // Comments may name what they explain.
    for (QString& line : lines)
        line = line.section(QStringLiteral("//"), 0, 0);
    for (int i = 0; i < lines.size(); ++i) {
        for (const sWaitRule& rule : WaitRules()) {
            if (!rule.pattern.match(lines[i]).hasMatch())
                continue;
            bool breach = rule.window == 0;
            for (int next = i; !breach && next < lines.size() && next <= i + rule.window; ++next)
                breach = rule.then.match(lines[next]).hasMatch();
            if (breach)
                found << QStringLiteral("%1:%2: %3: %4").arg(path).arg(i + 1).arg(rule.what, lines[i].trimmed());
        }
    }
    return found;
}

// The rules against the lines they were written for (the waits the editor had), and lines that
// only look alike.
TEST(GuiThreadWaitScan, TheRulesCatchWhatTheySay)
{
    struct sWaitCase
    {
        const char* text;
        bool breach;
    } cases[] = {
        {"for (int i = 0; i < 1000 && gSystemBuilder && gSystemBuilder->IsBusy(); ++i)\n    QThread::msleep(1);", true},
        {"std::this_thread::sleep_for(std::chrono::milliseconds(5));", true},
        {"usleep(1000);", true},
        {"while (!done)\n    QCoreApplication::processEvents();", true},
        {"if (gSystemBuilder && gSystemBuilder->IsBusy()) {\n    QTimer::singleShot(kBuilderRetryMs, this, [this] {",
         true},
        {"if (mArchiver && mArchiver->IsBusy()) {\n    mPoll.start(kSavePollMs);\n    return;", true},
        {"if (audio && audio->uploadingFiles()) {\n    mPoll.start(kRestorePollMs);\n    return;", true},
        // Alike, but no wait.
        {"// QThread::msleep(1) would hold the GUI thread", false},
        {"if (gSystemBuilder && gSystemBuilder->IsBusy())\n    DEBUG_TRACE(\"still busy\");", false},
        {"if (playback && playback->uploadingFiles())\n    return QStringLiteral(\"Disconnect anyway?\");", false},
        {"mStallTimer->start(mStallWatchMs);", false},
        {"bool IsBusy() const { return mBusy.load(); }", false},
    };
    for (const sWaitCase& c : cases)
        EXPECT_EQ(!WaitBreaches(QStringLiteral("SystemManager/App/Example.cpp"), QString::fromLatin1(c.text)).isEmpty(),
                  c.breach)
            << c.text;
    EXPECT_TRUE(WaitBreaches(QStringLiteral("SystemManager/Tools/MakeFactoryConfigs.cpp"),
                             QStringLiteral("QCoreApplication::processEvents();"))
                    .isEmpty());
}

// No file of the editor or the GUI components waits on the GUI thread.
TEST(GuiThreadWaitScan, NoSourceSleepsOrSpinsOnTheGuiThread)
{
    const QString root = QStringLiteral(VN_SOURCE_DIR);
    QStringList breaches;
    int files = 0;
    for (const char* folder : {"SystemManager", "QtGUIComponents"}) {
        QDirIterator it(root + QLatin1Char('/') + QLatin1String(folder),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << qPrintable(path);
            ++files;
            breaches << WaitBreaches(path.mid(root.size() + 1), QTextStream(&file).readAll());
        }
    }
    EXPECT_GT(files, 100) << "the sources were not found under " << qPrintable(root);
    for (const auto& [path, reason] : AllowedWaits())
        EXPECT_TRUE(QFile::exists(root + QLatin1Char('/') + path)) << qPrintable(path) << " is allowed: " << reason;
    EXPECT_TRUE(breaches.isEmpty()) << qPrintable(breaches.join(QLatin1Char('\n')));
}

} // namespace
