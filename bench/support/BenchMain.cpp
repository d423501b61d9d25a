/*
 * Runs the registered benchmarks with normal console output, then prints how selected figures
 * compare with their baselines. A reporter passed to the benchmark library stores a rate per run
 * name as results come in; after the run, both sides of each ratio are looked up by name, with
 * rates supplied by the caller taking precedence. The load average is printed before and after.
 */
#include "bench/support/BenchMain.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <map>

namespace vnbench {
namespace {

// Prints as usual and remembers each run's items per second (or inverse time) by name: the
// median of the repetitions when the run was repeated, else the last run.
class cRecordingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            // Repeated runs also report aggregates such as mean and standard deviation; of these,
            // just the median is kept.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median)
                continue;
            const auto items = run.counters.find("items_per_second");
            const double rate =
                items != run.counters.end() ? double(items->second) : run.iterations / run.GetAdjustedRealTime();
            (median ? mMedians : mRates)[run.run_name.str()] = rate;
        }
    }

    // Medians are searched first. A name matches exactly or up to a "/", so "BM_X/16" finds
    // "BM_X/16/real_time" but not "BM_X/160". Returns 0.0 when nothing matches.
    double Rate(const std::string& name) const
    {
        for (const auto* rates : {&mMedians, &mRates})
            for (const auto& [runName, rate] : *rates)
                if (runName == name || runName.rfind(name + "/", 0) == 0)
                    return rate;
        return 0.0;
    }

private:
    std::map<std::string, double> mRates;
    std::map<std::string, double> mMedians;
};

/// The load average over the last 1, 5 and 15 minutes, as the kernel reports it; the ratios of a
/// loaded machine are read beside it.
void PrintLoadAverage(const char* when)
{
    double load[3] = {};
    // The text "unknown" converts no numbers, so a missing load line takes the other branch.
    if (std::sscanf(LoadAverage().c_str(), "%lf %lf %lf", &load[0], &load[1], &load[2]) == 3)
        std::printf("load average %s: %.2f %.2f %.2f\n", when, load[0], load[1], load[2]);
    else
        std::printf("load average %s: unknown\n", when);
}

} // namespace

std::string LoadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string line;
    if (!std::getline(file, line) || line.empty())
        return "unknown";
    return line;
}

int RunWithRatios(int argc, char** argv, const std::vector<sRatio>& ratios,
                  const std::map<std::string, double>& measuredElsewhere)
{
    // Initialize removes the flags it recognises from argv; anything left over is reported and
    // ends the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    PrintLoadAverage("before");
    cRecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n");
    PrintLoadAverage("after");
    for (const sRatio& ratio : ratios) {
        auto rate = [&](const std::string& name) {
            const auto elsewhere = measuredElsewhere.find(name);
            return elsewhere != measuredElsewhere.end() ? elsewhere->second : reporter.Rate(name);
        };
        const double figure = rate(ratio.benchmark);
        const double baseline = rate(ratio.baseline);
        // Covers benchmarks that were filtered out or failed, and keeps the division below from
        // dividing by zero.
        if (figure <= 0.0 || baseline <= 0.0) {
            std::printf("%s: not measured in this run\n", ratio.label.c_str());
            continue;
        }
        // The target is for the reader: a ratio below it does not change the exit code. Rates of
        // 300 and 500 with target 0.5 print "0.60x (target 0.50x)".
        if (ratio.target > 0.0)
            std::printf("%s: %.2fx (target %.2fx)\n", ratio.label.c_str(), figure / baseline, ratio.target);
        else
            std::printf("%s: %.2fx\n", ratio.label.c_str(), figure / baseline);
    }
    return 0;
}

} // namespace vnbench
