/*
 * Limits repeated reports: within a time window a pair of kind and peer gets a set number
 * admitted, and the rest are folded into a count traced as one line. Admit decides and counts. The
 * count comes out once the window has passed, at a later Admit or a sweep, or sooner on eviction
 * or FlushAll. Live folders sit in a process-wide registry that SweepAll walks, and Admit asks the
 * scheduler for a sweep when a folder's earliest due time moves closer.
 */
#include "VNNet/Core/RepeatedReports.h"

#include "VNNet/Core/DebugTrace.h"

#include <QtCore/QTime>

#include <algorithm>
#include <set>

namespace {

// The folders alive now and the sweep's scheduler. Lock order: a folder's sweep holds this, then
// the folder's mutex; a folder never takes this with its own mutex held.
std::mutex gRegistryMutex;
// Made at first use and never deleted, so folders with static lifetime can still enter and leave
// it during start-up and exit.
std::set<cRepeatedReports*>& Registry()
{
    static std::set<cRepeatedReports*>* const live = new std::set<cRepeatedReports*>;
    return *live;
}
cRepeatedReports::tSweepScheduler gScheduler = nullptr;

// Rounds down, then adds one: 2.4 ms gives 3. The one-day cap keeps the result within int; a sweep
// that comes early because of it just gets the remaining wait returned.
int MsUntil(std::chrono::steady_clock::time_point due, std::chrono::steady_clock::time_point now)
{
    if (due <= now)
        return 0;
    // One millisecond late rather than early: a sweep that comes early finds nothing due.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count() + 1;
    return int(std::min<long long>(ms, 24LL * 3600 * 1000));
}

} // namespace

cRepeatedReports::cRepeatedReports()
    : cRepeatedReports(sSettings())
{
}

cRepeatedReports::cRepeatedReports(const sSettings& settings)
    : mSettings(settings)
{
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    Registry().insert(this);
}

cRepeatedReports::~cRepeatedReports()
{
    {
        // Out of the registry first: no sweep reaches this folder any more.
        std::lock_guard<std::mutex> lock(gRegistryMutex);
        Registry().erase(this);
    }
    FlushAll();
}

// With mWrittenPerWindow at 3, ten calls for one pair in a window return true three times and fold
// seven.
bool cRepeatedReports::Admit(const std::string& kind, const std::string& peer)
{
    std::vector<std::string> lines;
    bool admitted = false;
    int sweepIn = -1;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const tClock::time_point now = tClock::now();
        if (now >= mEarliestDue)
            TakeDueLocked(now, lines);
        const tKey key(kind, peer);
        auto found = mFollowed.find(key);
        if (found != mFollowed.end() &&
            now - found->second.mWindowStart >= std::chrono::milliseconds(mSettings.mWindowMs)) {
            // Its window has passed with nothing folded (a count would have been taken above).
            mFollowed.erase(found);
            found = mFollowed.end();
        }
        if (found == mFollowed.end()) {
            // The floor of 1 keeps min_element off an empty map, whose end iterator must not be
            // dereferenced.
            if (mFollowed.size() >= std::max<size_t>(1, mSettings.mMaxFollowed)) {
                const auto oldest =
                    std::min_element(mFollowed.begin(), mFollowed.end(), [](const auto& a, const auto& b) {
                        return a.second.mWindowStart < b.second.mWindowStart;
                    });
                // Eviction ends the window early, so a pending count is written now or it would be
                // lost.
                if (oldest->second.mFolded != 0)
                    lines.push_back(CountLine(oldest->first, oldest->second));
                mFollowed.erase(oldest);
            }
            sFollowed fresh;
            fresh.mWindowStart = now;
            // Wall-clock text for the reader only; the window itself is measured on the steady
            // clock.
            fresh.mSince = QTime::currentTime().toString(QStringLiteral("HH:mm:ss")).toStdString();
            found = mFollowed.emplace(key, std::move(fresh)).first;
        }
        sFollowed& followed = found->second;
        if (followed.mWritten < mSettings.mWrittenPerWindow) {
            ++followed.mWritten;
            admitted = true;
        } else if (followed.mFolded++ == 0) {
            const tClock::time_point due = followed.mWindowStart + std::chrono::milliseconds(mSettings.mWindowMs);
            // When an earlier sweep is already pending none is requested here: that sweep returns
            // the wait until this one.
            if (due < mEarliestDue) {
                mEarliestDue = due;
                sweepIn = MsUntil(due, now);
            }
        }
    }
    Write(lines);
    // Done after mMutex is released, to keep the lock order. The scheduler runs under
    // gRegistryMutex, so it must not call SweepAll directly.
    if (sweepIn >= 0) {
        std::lock_guard<std::mutex> lock(gRegistryMutex);
        if (gScheduler)
            gScheduler(sweepIn);
    }
    return admitted;
}

// The caller holds mMutex and writes the lines after releasing it. Returns the milliseconds until
// the next count is due, or -1 when none is pending.
int cRepeatedReports::TakeDueLocked(tClock::time_point now, std::vector<std::string>& lines)
{
    const auto window = std::chrono::milliseconds(mSettings.mWindowMs);
    mEarliestDue = tClock::time_point::max();
    for (auto it = mFollowed.begin(); it != mFollowed.end();) {
        const tClock::time_point due = it->second.mWindowStart + window;
        if (due <= now) {
            if (it->second.mFolded != 0)
                lines.push_back(CountLine(it->first, it->second));
            it = mFollowed.erase(it);
            continue;
        }
        // Windows with nothing folded have no line to write, so they don't bring a sweep forward.
        if (it->second.mFolded != 0)
            mEarliestDue = std::min(mEarliestDue, due);
        ++it;
    }
    return mEarliestDue == tClock::time_point::max() ? -1 : MsUntil(mEarliestDue, now);
}

int cRepeatedReports::Flush()
{
    std::vector<std::string> lines;
    int next = -1;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        next = TakeDueLocked(tClock::now(), lines);
    }
    Write(lines);
    return next;
}

// Doesn't wait for windows to end, and forgets the pairs, so their next report opens a new window.
void cRepeatedReports::FlushAll()
{
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (const auto& followed : mFollowed)
            if (followed.second.mFolded != 0)
                lines.push_back(CountLine(followed.first, followed.second));
        mFollowed.clear();
        mEarliestDue = tClock::time_point::max();
    }
    Write(lines);
}

std::string cRepeatedReports::CountLine(const tKey& key, const sFollowed& followed)
{
    return key.first + ": " + std::to_string(followed.mFolded) + " more from " + key.second + " since " +
           followed.mSince + ", not written one by one";
}

void cRepeatedReports::Write(const std::vector<std::string>& lines) const
{
    // Passed through "%s" so that a percent sign in a kind or peer is not read as a format.
    for (const std::string& line : lines) {
        if (mSettings.mLevel == eLevel::Error)
            DEBUG_ERR_TRACE("%s", line.c_str());
        else
            DEBUG_DIAGNOSTIC_TRACE("%s", line.c_str());
    }
}

void cRepeatedReports::SetSweepScheduler(tSweepScheduler scheduler)
{
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    gScheduler = scheduler;
}

// Holding gRegistryMutex throughout makes a folder's destructor wait, so none disappears while
// being flushed. Folder results of -1, 300 and 120 give 120.
int cRepeatedReports::SweepAll()
{
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    int next = -1;
    for (cRepeatedReports* folder : Registry()) {
        const int due = folder->Flush();
        if (due >= 0 && (next < 0 || due < next))
            next = due;
    }
    return next;
}
