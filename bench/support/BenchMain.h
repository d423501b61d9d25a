#pragma once

#include <map>
#include <string>
#include <vector>

namespace vnbench {

/// A figure compared with its baseline measured in the same run: prints
/// "<label>: <ratio>x (target <target>x)" from the two benchmarks' items per second.
struct sRatio
{
    std::string label;
    std::string benchmark; // the project's figure
    std::string baseline;  // measured in the same run
    double target = 0.0;   // 0 when there is none
};

/// The kernel's load average line ("1-, 5- and 15-minute loads, runnable/total tasks, last pid"),
/// or "unknown": printed beside figures that a loaded machine moves.
std::string LoadAverage();

/// Runs the registered benchmarks, then prints each ratio. Use from main(). measuredElsewhere
/// adds rates (items per second) by name that the same run measured outside this process, such
/// as a baseline run in a child process under another environment.
int RunWithRatios(int argc, char** argv, const std::vector<sRatio>& ratios,
                  const std::map<std::string, double>& measuredElsewhere = {});

} // namespace vnbench
