// How fast the tabs show as a user clicks through them: the driven copy of the program
// (tests/SystemManager/App/ProgramDriver.cpp, VN_DRIVE_TABS) started headless, connected to an
// offline unit of each size, clicks every main tab and each enabled tab of its page, round after
// round. Each figure is the time from a click to the first frame drawn with no grid being built:
// a tab's first visit (target 300 ms, or a busy sign drawn within 100 ms of the click, its time
// printed beside) and the slowest of its later visits (target 100 ms); and
// the growth of the resident size and of the heap in use from the end of the first round to the
// end of the last (target 10 MB), with the resident size after each round. VN_TAB_ROUNDS sets the
// rounds (10 unless given). Timings in a shared machine swing with its load, printed beside them.
#include "bench/support/BenchMain.h"
#include "bench/support/DrivenProgram.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kRunLimitSeconds = 900;
constexpr double kLaterTargetMs = 100.0;
constexpr double kFirstTargetMs = 300.0;
constexpr double kMemoryTargetMb = 10.0;

int Rounds()
{
    bool ok = false;
    const int rounds = qEnvironmentVariableIntValue("VN_TAB_ROUNDS", &ok);
    return ok && rounds > 1 ? rounds : 10;
}

struct sTab
{
    double first = -1.0;
    double firstBusySign = -1.0; // the busy sign's frame on the first visit; -1: none drawn
    std::vector<double> later;
};

struct sTour
{
    std::vector<std::string> order; // tabs in the order of their first visit
    std::map<std::string, sTab> tabs;
    std::map<int, std::pair<long long, long long>> rounds; // resident and heap kB after each round
    std::string load;
};

std::map<std::string, sTour> gTours;

/// Runs the program through its tour; false (with the output on stderr) when it does not end.
bool RunTour(const char* size, sTour& tour)
{
    QTemporaryDir home;
    QProcessEnvironment environment = vnbench::HeadlessProgramEnvironment(home.path());
    environment.insert(QStringLiteral("VN_DRIVE_OFFLINE"), QString::fromLatin1(size));
    environment.insert(QStringLiteral("VN_DRIVE_TABS"), QString::number(Rounds()));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(VN_DRIVEN_PROGRAM), QStringList());
    if (!process.waitForFinished(kRunLimitSeconds * 1000)) {
        process.kill();
        process.waitForFinished();
        std::fprintf(stderr, "%s\n", process.readAll().constData());
        return false;
    }
    tour.load = vnbench::LoadAverage();
    const QString output = QString::fromUtf8(process.readAll());
    static const QRegularExpression tabLine(QStringLiteral("^DRIVER TAB: (\\d+) (\\d+) (.*)$"),
                                            QRegularExpression::MultilineOption);
    static const QRegularExpression roundLine(
        QStringLiteral("^DRIVER ROUND: (\\d+) resident (\\d+) kB heap (\\d+) kB$"),
        QRegularExpression::MultilineOption);
    for (auto match = tabLine.globalMatch(output); match.hasNext();) {
        const QRegularExpressionMatch line = match.next();
        const std::string label = line.captured(3).toStdString();
        const double ms = line.captured(2).toDouble();
        sTab& tab = tour.tabs[label];
        if (tab.first < 0) {
            tab.first = ms;
            tour.order.push_back(label);
        } else {
            tab.later.push_back(ms);
        }
    }
    static const QRegularExpression busyLine(QStringLiteral("^DRIVER BUSY SIGN: (\\d+) (\\d+) (.*)$"),
                                             QRegularExpression::MultilineOption);
    for (auto match = busyLine.globalMatch(output); match.hasNext();) {
        const QRegularExpressionMatch line = match.next();
        sTab& tab = tour.tabs[line.captured(3).toStdString()];
        if (line.captured(1).toInt() == 1 && tab.firstBusySign < 0)
            tab.firstBusySign = line.captured(2).toDouble();
    }
    for (auto match = roundLine.globalMatch(output); match.hasNext();) {
        const QRegularExpressionMatch line = match.next();
        tour.rounds[line.captured(1).toInt()] = {line.captured(2).toLongLong(), line.captured(3).toLongLong()};
    }
    if (!output.contains(QLatin1String("DRIVER GOAL")) || int(tour.rounds.size()) != Rounds()) {
        std::fprintf(stderr, "%s\n", output.toUtf8().constData());
        return false;
    }
    return true;
}

const struct
{
    const char* name;
    const char* size;
} kSizes[] = {{"64 channels", "L"}, {"32 channels", "M"}, {"16 channels", "T"}};

void BM_TabTour(benchmark::State& state)
{
    const auto& size = kSizes[state.range(0)];
    state.SetLabel(size.name);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        sTour tour;
        if (!RunTour(size.size, tour)) {
            state.SkipWithError("the tour did not end");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        gTours[size.name] = tour;
    }
}
BENCHMARK(BM_TabTour)
    ->DenseRange(0, int(std::size(kSizes)) - 1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void Print(const std::string& name, const sTour& tour)
{
    std::printf("%s, %d rounds of every tab (load average at the end %s):\n", name.c_str(), Rounds(),
                tour.load.c_str());
    for (const std::string& label : tour.order) {
        const sTab& tab = tour.tabs.at(label);
        std::vector<double> later = tab.later;
        std::sort(later.begin(), later.end());
        const double median = later.empty() ? -1 : later[later.size() / 2];
        const double slowest = later.empty() ? -1 : later.back();
        const bool signInTime = tab.firstBusySign >= 0 && tab.firstBusySign <= kLaterTargetMs;
        char sign[64] = "";
        if (tab.firstBusySign >= 0)
            std::snprintf(sign, sizeof sign, ", busy sign %.0f ms", tab.firstBusySign);
        std::printf("  %-40s first %6.0f ms%s (target %.0f)  later median %5.0f ms, slowest %5.0f ms (target %.0f)%s\n",
                    label.c_str(), tab.first, sign, kFirstTargetMs, median, slowest, kLaterTargetMs,
                    slowest > kLaterTargetMs || (tab.first > kFirstTargetMs && !signInTime) ? "  <- over" : "");
    }
    if (tour.rounds.count(1) && tour.rounds.count(Rounds())) {
        const auto& first = tour.rounds.at(1);
        const auto& last = tour.rounds.at(Rounds());
        std::printf("  memory after round %d against round 1: resident %+.1f MB, heap in use %+.1f MB (target at "
                    "most %.0f MB)\n",
                    Rounds(), double(last.first - first.first) / 1024.0, double(last.second - first.second) / 1024.0,
                    kMemoryTargetMb);
        // Each round against the first: a growth that keeps on shows apart from the engine's
        // collections, which let the sizes climb and fall back every few rounds.
        std::printf("  resident after each round against round 1 (MB):");
        for (const auto& [round, sizes] : tour.rounds)
            std::printf(" %+.1f", double(sizes.first - first.first) / 1024.0);
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int result = vnbench::RunWithRatios(argc, argv, {});
    for (const auto& size : kSizes)
        if (gTours.count(size.name))
            Print(size.name, gTours.at(size.name));
    return result;
}
