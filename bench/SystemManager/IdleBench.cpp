// How much of a core the program takes when nothing changes: the driven copy of the program
// (tests/SystemManager/App/ProgramDriver.cpp) started headless, once connected to a 64-channel unit
// run offline (after "Connection successful") and once not connected (after the driver's first
// look at the main window). Each figure is the process's user and system time (utime + stime from
// /proc/<pid>/stat) over the measuring time, as a share of one core. Baseline measured in the same
// run: this program started again as an idle Qt event loop with one window shown, on the same
// platform settings. VN_IDLE_SECONDS sets the measuring time (30 s unless given).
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

namespace {

constexpr int kStartLimitSeconds = 300;
constexpr int kSettleSeconds = 3; // after the goal: the last pages and links come to rest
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

    /// The share of one core, in percent, the program took over the measuring time; -1 when it
    /// could not be read.
    double CpuPercent(int seconds)
    {
        std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
        const long long before = CpuTicks(mProcess.processId());
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const long long after = CpuTicks(mProcess.processId());
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (before < 0 || after < 0)
            return -1.0;
        return 100.0 * double(after - before) / double(sysconf(_SC_CLK_TCK)) / elapsed;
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
            if (file.fileName().endsWith(QLatin1String("EventLog.log")) && file.open(QIODevice::ReadOnly)
                && file.readAll().contains(text))
                return true;
        }
        return false;
    }

    QTemporaryDir mHome;
    QProcess mProcess;
};

std::map<std::string, double> gPercent;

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
        const double percent = run.CpuPercent(seconds);
        if (percent < 0) {
            state.SkipWithError("the program's CPU time could not be read");
            return;
        }
        state.SetIterationTime(seconds);
        state.counters["core_percent"] = percent;
        gPercent[name] = percent;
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

void BM_IdleConnectedOffline64(benchmark::State& state)
{
    Measure(state, "connected", QStringLiteral(VN_DRIVEN_PROGRAM), {},
            {{QStringLiteral("VN_DRIVE_HOLD"), QStringLiteral("1")}, {QStringLiteral("VN_DRIVE_OFFLINE"), QStringLiteral("L")}},
            "Connection successful");
}
BENCHMARK(BM_IdleConnectedOffline64)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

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

std::string LoadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toStdString() : std::string("unknown");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], kIdleWindowArgument) == 0)
        return RunIdleWindow(argc, argv);
    QCoreApplication app(argc, argv);
    const int result = vnbench::RunWithRatios(argc, argv, {});
    const auto figure = [](const char* name) {
        const auto found = gPercent.find(name);
        return found == gPercent.end() ? -1.0 : found->second;
    };
    const double baseline = figure("baseline");
    std::printf("Idle, share of one core over %d s (load average %s):\n", MeasuringSeconds(), LoadAverage().c_str());
    const struct
    {
        const char* name;
        const char* label;
        double target;
    } rows[] = {{"connected", "connected to an offline 64-channel unit", 1.0},
                {"not connected", "not connected", 0.5}};
    for (const auto& row : rows) {
        const double percent = figure(row.name);
        if (percent < 0)
            std::printf("  %s: not measured in this run\n", row.label);
        else
            std::printf("  %s: %.2f %% (target %.1f %%; idle window baseline %.2f %%)\n", row.label, percent,
                        row.target, baseline);
    }
    return result;
}
