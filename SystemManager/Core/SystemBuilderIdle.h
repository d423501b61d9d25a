#pragma once

#include <functional>

class QObject;

/// Steps of the GUI thread that must not run while the program's system builder is making a
/// link (a teardown would leave one half made, an upload would send before its link exists). The
/// GUI thread never sleeps for them: the builder reports the end of each busy period, and the
/// step goes on from that report.
namespace nSystemBuilderIdle {

/// How long a step waits at most: a link whose object never appears keeps the builder busy for
/// ever, and the step then goes on regardless. Seconds: a busy computer can take that long over
/// the links of a page or a new zone layout, and a teardown under them leaves links to objects
/// gone, which hold every later link.
constexpr int kLimitMs = 5000;

/// GUI thread. Runs step at once when the builder is settled (or there is none); otherwise once it
/// reports itself idle, behind the link messages it sent, or after limitMs at the latest: a source
/// it linked informs its subscriber by then. Dropped unrun when context goes first.
void WhenIdle(QObject* context, std::function<void()> step, int limitMs = kLimitMs);

/// Where no event loop runs on to take a step later (program exit, the system manager's
/// destructor, the build tools): returns once the builder reports itself idle, or after limitMs.
/// The thread's events do not run meanwhile.
void AwaitIdle(int limitMs = kLimitMs);

} // namespace nSystemBuilderIdle
