// Start-up to the first frame: the driven copy of the program (tests/SystemManager/App/ProgramDriver.cpp)
// started headless, timed from its start to the first frame any of its windows draws (the splash
// screen's: the main window is made once it is out) and to the first frame of the main window,
// against the smallest Qt Quick Controls 2 program
// (bench/SystemManager/MinimalQuick) started the same way to its first frame. The two are started
// in turn, each in a fresh home (no QML cache left by an earlier run), so both see the same load;
// the figures are medians of VN_STARTUP_RUNS runs each (11 unless given).
#include "bench/support/BenchMain.h"
#include "bench/support/DrivenProgram.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kTimeLimitMs = 120000;

int Runs()
{
    bool ok = false;
    const int runs = qEnvironmentVariableIntValue("VN_STARTUP_RUNS", &ok);
    return ok && runs > 0 ? runs : 11;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return -1.0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

/// Starts program in a fresh home and returns the milliseconds from its start until each of
/// markers appeared in its error output, in order; empty when one did not come in time.
std::vector<double> TimeToMarkers(const QString& program, const std::map<QString, QString>& variables,
                                  const std::vector<QByteArray>& markers)
{
    QTemporaryDir home;
    QProcessEnvironment environment = vnbench::HeadlessProgramEnvironment(home.path());
    for (const auto& [variable, value] : variables)
        environment.insert(variable, value);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    std::vector<double> times;
    QByteArray output;
    QElapsedTimer clock;
    clock.start();
    process.start(program, QStringList());
    while (times.size() < markers.size() && clock.elapsed() < kTimeLimitMs) {
        if (!process.waitForReadyRead(int(std::max<qint64>(1, kTimeLimitMs - clock.elapsed()))))
            break;
        output += process.readAll();
        // Every marker the output holds by now was printed no later than this moment.
        while (times.size() < markers.size() && output.contains(markers[times.size()]))
            times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    if (times.size() < markers.size()) {
        std::fprintf(stderr, "%s did not print %s:\n%s\n", qPrintable(program), markers[times.size()].constData(),
                     output.constData());
        times.clear();
    }
    if (!process.waitForFinished(kTimeLimitMs)) {
        process.terminate();
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished(60000);
        }
    }
    return times;
}

std::vector<double> gProgramFirst, gProgramMain, gMinimal;

void BM_StartUpToFirstFrame(benchmark::State& state)
{
    for (auto _ : state) {
        for (int run = 0; run < Runs(); ++run) {
            const std::vector<double> minimal =
                TimeToMarkers(QStringLiteral(VN_MINIMAL_QUICK_PROGRAM), {}, {QByteArrayLiteral("FIRST FRAME")});
            const std::vector<double> program = TimeToMarkers(
                QStringLiteral(VN_DRIVEN_PROGRAM), {{QStringLiteral("VN_DRIVE_UNTIL"), QStringLiteral("firstframe")}},
                {QByteArrayLiteral("DRIVER FIRST FRAME"), QByteArrayLiteral("DRIVER MAIN FRAME")});
            if (minimal.empty() || program.empty()) {
                state.SkipWithError("a program did not draw its first frame");
                return;
            }
            gMinimal.push_back(minimal[0]);
            gProgramFirst.push_back(program[0]);
            gProgramMain.push_back(program[1]);
        }
        state.SetIterationTime(Median(gProgramFirst) / 1000.0);
    }
    state.counters["program_ms"] = Median(gProgramFirst);
    state.counters["main_window_ms"] = Median(gProgramMain);
    state.counters["minimal_ms"] = Median(gMinimal);
}
BENCHMARK(BM_StartUpToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int result = vnbench::RunWithRatios(argc, argv, {});
    const double minimal = Median(gMinimal);
    if (minimal > 0) {
        std::printf("Start-up to the first frame, medians of %zu runs each (load average %s):\n", gMinimal.size(),
                    vnbench::LoadAverage().c_str());
        std::printf("  minimal Qt Quick Controls 2 program %.0f ms\n", minimal);
        std::printf("  the program, first frame of any window %.0f ms: %.2fx the minimal program (target at most "
                    "1.30x)\n",
                    Median(gProgramFirst), Median(gProgramFirst) / minimal);
        std::printf("  the program, first frame of the main window %.0f ms: %.2fx the minimal program\n",
                    Median(gProgramMain), Median(gProgramMain) / minimal);
    }
    return result;
}
