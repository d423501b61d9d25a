// How much of a core the program takes when nothing changes: the driven copy of the program
// (tests/SystemManager/App/ProgramDriver.cpp) started headless, not connected (after the driver's
// first look at the main window), and connected to an offline unit of each size (64, 32 and 16
// channels) with the System page shown (after "Connection successful") and with the Channels page
// shown (after the driver's goal). Each figure is the process's user and system time (utime +
// stime from /proc/<pid>/stat) over the measuring time, as a share of one core, and the most
// wake-ups of any one of its threads per second (its context switches, from
// /proc/<pid>/task/*/status). Baseline measured in the same run: this program started again as an
// idle Qt event loop with one window shown, on the same platform settings. VN_IDLE_SECONDS sets
// the measuring time (30 s unless given).
#include "bench/support/BenchMain.h"
#include "bench/support/DrivenProgram.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <iterator>

namespace {

constexpr int kStartLimitSeconds = 300;
/// After the goal, before measuring: the last pages and links come to rest (3 s unless
/// VN_IDLE_SETTLE_SECONDS gives more; the fan law of a 32/16-channel unit settles in about 16 s).
int SettleSeconds()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("VN_IDLE_SETTLE_SECONDS", &ok);
    return ok && seconds > 3 ? seconds : 3;
}
const char* const kIdleWindowArgument = "--idle-window";

int MeasuringSeconds()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("VN_IDLE_SECONDS", &ok);
    return ok && seconds > 0 ? seconds : 30;
}

/// utime + stime of a process in clock ticks; -1 when it cannot be read.
long long CpuTicks(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    // The command name may hold blanks: the fields are counted from its closing parenthesis.
    const int close = stat.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // After the name: state is field 3, utime field 14 and stime field 15.
    if (fields.size() < 13)
        return -1;
    return fields[11].toLongLong() + fields[12].toLongLong();
}

/// Context switches of each thread of a process (voluntary and not), by thread id, with its name.
struct sThreadSwitches
{
    QString name;
    long long switches = 0;
};

std::map<QString, sThreadSwitches> ThreadSwitches(qint64 pid)
{
    std::map<QString, sThreadSwitches> threads;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(tid + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        sThreadSwitches& thread = threads[tid];
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Name:"))
                thread.name = QString::fromUtf8(line.mid(5).trimmed());
            else if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                thread.switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
    }
    return threads;
}

struct sIdleFigure
{
    double percent = -1.0;
    double wakeups = -1.0; // of the busiest thread, per second
    std::string thread;
};

/// One program run in a temporary home, its output in a file.
class cIdleRun
{
public:
    cIdleRun(const QString& program, const QStringList& arguments, const std::map<QString, QString>& variables)
    {
        QProcessEnvironment environment = vnbench::HeadlessProgramEnvironment(mHome.path());
        environment.insert(QStringLiteral("QT_NO_GLIB"), QStringLiteral("1"));
        for (const auto& [variable, value] : variables)
            environment.insert(variable, value);
        mProcess.setProcessEnvironment(environment);
        mProcess.setProcessChannelMode(QProcess::MergedChannels);
        mProcess.setStandardOutputFile(mHome.filePath(QStringLiteral("output.txt")));
        mProcess.start(program, arguments);
    }
    ~cIdleRun()
    {
        if (mProcess.state() == QProcess::NotRunning)
            return;
        mProcess.terminate();
        if (!mProcess.waitForFinished(60000)) {
            mProcess.kill();
            mProcess.waitForFinished(60000);
        }
    }

    /// Waits for text in the output or in the program's event log (where its diagnostics go);
    /// false when it does not come in time or the program ends.
    bool WaitFor(const char* text)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(kStartLimitSeconds);
        while (std::chrono::steady_clock::now() < limit) {
            if (Output().contains(text) || EventLogHolds(text))
                return true;
            if (mProcess.state() == QProcess::NotRunning)
                return false;
            mProcess.waitForFinished(100);
        }
        return false;
    }

    /// The share of one core, in percent, the program took over the measuring time (-1 when it
    /// could not be read), and the wake-ups per second of its busiest thread over that time.
    sIdleFigure Measure(int seconds)
    {
        std::this_thread::sleep_for(std::chrono::seconds(SettleSeconds()));
        const qint64 pid = mProcess.processId();
        const long long before = CpuTicks(pid);
        const std::map<QString, sThreadSwitches> switchesBefore = ThreadSwitches(pid);
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const long long after = CpuTicks(pid);
        const std::map<QString, sThreadSwitches> switchesAfter = ThreadSwitches(pid);
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        sIdleFigure figure;
        if (before < 0 || after < 0)
            return figure;
        figure.percent = 100.0 * double(after - before) / double(sysconf(_SC_CLK_TCK)) / elapsed;
        figure.wakeups = 0;
        for (const auto& [tid, thread] : switchesAfter) {
            const auto earlier = switchesBefore.find(tid);
            // A thread started during the measuring counts from zero.
            const long long from = earlier == switchesBefore.end() ? 0 : earlier->second.switches;
            const double rate = double(thread.switches - from) / elapsed;
            if (rate > figure.wakeups) {
                figure.wakeups = rate;
                figure.thread = thread.name.toStdString();
            }
        }
        return figure;
    }

    QByteArray Output() const
    {
        QFile file(mHome.filePath(QStringLiteral("output.txt")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    /// An offline unit moves the data folders to its size's: every event log under the home.
    bool EventLogHolds(const char* text) const
    {
        QDirIterator files(mHome.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.fileName().endsWith(QLatin1String("EventLog.log")) && file.open(QIODevice::ReadOnly) &&
                file.readAll().contains(text))
                return true;
        }
        return false;
    }

    QTemporaryDir mHome;
    QProcess mProcess;
};

std::map<std::string, sIdleFigure> gFigures;

void Measure(benchmark::State& state, const char* name, const QString& program, const QStringList& arguments,
             const std::map<QString, QString>& variables, const char* ready)
{
    const int seconds = MeasuringSeconds();
    for (auto _ : state) {
        cIdleRun run(program, arguments, variables);
        if (!run.WaitFor(ready)) {
            state.SkipWithError((std::string("never printed ") + ready).c_str());
            std::fprintf(stderr, "%s\n", run.Output().constData());
            return;
        }
        const sIdleFigure figure = run.Measure(seconds);
        if (figure.percent < 0) {
            state.SkipWithError("the program's CPU time could not be read");
            return;
        }
        state.SetIterationTime(seconds);
        state.counters["core_percent"] = figure.percent;
        state.counters["thread_wakeups_per_s"] = figure.wakeups;
        gFigures[name] = figure;
    }
}

void BM_IdleWindowBaseline(benchmark::State& state)
{
    Measure(state, "baseline", QCoreApplication::applicationFilePath(), {QLatin1String(kIdleWindowArgument)}, {},
            "IDLE WINDOW SHOWN");
}
BENCHMARK(BM_IdleWindowBaseline)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_IdleNotConnected(benchmark::State& state)
{
    Measure(state, "not connected", QStringLiteral(VN_DRIVEN_PROGRAM), {},
            {{QStringLiteral("VN_DRIVE_HOLD"), QStringLiteral("1")}}, "DRIVER GOAL: Not Connected");
}
BENCHMARK(BM_IdleNotConnected)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

/// Connected to an offline unit of one size, the System page shown (as after the connection) or
/// the Channels page (the driver shows it, and its goal follows a few frames later).
struct sConnectedCase
{
    const char* name;
    const char* label;
    const char* size; // the Run Offline button's letter
    bool channels;
};

const sConnectedCase kConnectedCases[] = {
    {"L system", "64 channels, System page", "L", false}, {"L channels", "64 channels, Channels page", "L", true},
    {"M system", "32 channels, System page", "M", false}, {"M channels", "32 channels, Channels page", "M", true},
    {"T system", "16 channels, System page", "T", false}, {"T channels", "16 channels, Channels page", "T", true},
};

void BM_IdleConnectedOffline(benchmark::State& state)
{
    const sConnectedCase& c = kConnectedCases[state.range(0)];
    state.SetLabel(c.label);
    std::map<QString, QString> variables = {{QStringLiteral("VN_DRIVE_HOLD"), QStringLiteral("1")},
                                            {QStringLiteral("VN_DRIVE_OFFLINE"), QString::fromLatin1(c.size)}};
    if (c.channels)
        variables[QStringLiteral("VN_DRIVE_UNTIL")] = QStringLiteral("connected");
    Measure(state, c.name, QStringLiteral(VN_DRIVEN_PROGRAM), {}, variables,
            c.channels ? "DRIVER GOAL" : "Connection successful");
}
BENCHMARK(BM_IdleConnectedOffline)
    ->DenseRange(0, int(std::size(kConnectedCases)) - 1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

/// The baseline process: one window shown, an event loop with nothing to do.
int RunIdleWindow(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QWindow window;
    window.resize(1280, 800);
    window.show();
    std::printf("IDLE WINDOW SHOWN\n");
    std::fflush(stdout);
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], kIdleWindowArgument) == 0)
        return RunIdleWindow(argc, argv);
    QCoreApplication app(argc, argv);
    const int result = vnbench::RunWithRatios(argc, argv, {});
    const auto figure = [](const std::string& name) {
        const auto found = gFigures.find(name);
        return found == gFigures.end() ? sIdleFigure() : found->second;
    };
    const sIdleFigure baseline = figure("baseline");
    std::printf("Idle, share of one core over %d s from %d s after the goal (load average %s; idle window baseline "
                "%.2f %%, its busiest thread %.2f wake-ups/s):\n",
                MeasuringSeconds(), SettleSeconds(), vnbench::LoadAverage().c_str(), baseline.percent,
                baseline.wakeups);
    struct sRow
    {
        std::string name;
        std::string label;
        double target;
        double wakeupTarget; // < 0: none
    };
    std::vector<sRow> rows = {{"not connected", "not connected", 0.2, 1.0}};
    for (const sConnectedCase& c : kConnectedCases)
        rows.push_back({c.name, std::string("connected offline, ") + c.label, 1.0, -1.0});
    for (const sRow& row : rows) {
        const sIdleFigure measured = figure(row.name);
        if (measured.percent < 0) {
            std::printf("  %s: not measured in this run\n", row.label.c_str());
            continue;
        }
        std::printf("  %s: %.2f %% (target %.1f %%), busiest thread \"%s\" %.2f wake-ups/s", row.label.c_str(),
                    measured.percent, row.target, measured.thread.c_str(), measured.wakeups);
        if (row.wakeupTarget >= 0)
            std::printf(" (target %.0f/s)", row.wakeupTarget);
        std::printf("\n");
    }
    std::printf("  load average at the end: %s\n", vnbench::LoadAverage().c_str());
    return result;
}
