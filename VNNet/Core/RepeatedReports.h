#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

/// Folds repeated reports of one kind from one peer, so that a peer that provokes the same report
/// over and over cannot push the event log's history out. Within a window the first few reports
/// of each (kind, peer) are written as they come and the rest only counted; the count is written
/// as one line, "<kind>: <n> more from <peer> since <time>, not written one by one", once the
/// window has passed (through the process's sweep, see SetSweepScheduler), at the next report
/// of any kind after that, or when the folder goes. Owned by whoever reports; any thread: it has
/// a mutex of its own, never held while a line is written.
class cRepeatedReports
{
public:
    enum class eLevel
    {
        Error,
        Event
    };

    struct sSettings
    {
        /// Reports of one (kind, peer) written one by one within a window.
        int mWrittenPerWindow = 1;
        int mWindowMs = 60000;
        /// (kind, peer) pairs followed at once: past it the one followed longest has its count
        /// written and is forgotten, so that a stranger with many addresses grows nothing.
        size_t mMaxFollowed = 256;
        /// The level of the count lines: that of the reports they stand for.
        eLevel mLevel = eLevel::Error;
    };

    /// One report of a kind from a peer a minute, as errors.
    cRepeatedReports();
    explicit cRepeatedReports(const sSettings& settings);
    /// Writes every count still waiting.
    ~cRepeatedReports();
    cRepeatedReports(const cRepeatedReports&) = delete;
    cRepeatedReports& operator=(const cRepeatedReports&) = delete;

    /// Whether a report of kind from peer is to be written now; false when it has been counted
    /// instead. kind is the report's stable opening words (it names the count line); peer says
    /// who provoked it (an address, or "connection <n>").
    bool Admit(const std::string& kind, const std::string& peer);
    /// Writes the counts of windows that have passed; milliseconds until the next count is due,
    /// or -1 when none waits.
    int Flush();
    /// Writes every waiting count now, whatever its window.
    void FlushAll();

    /// Called (any thread, never with a folder's mutex held) when a count waits that is due in
    /// delayMs; it arranges a call of SweepAll() then. The connection table, which lives on the
    /// main thread for the program's whole run, installs it; without one, counts wait for the
    /// next report or the folder's end.
    using tSweepScheduler = void (*)(int delayMs);
    static void SetSweepScheduler(tSweepScheduler scheduler);
    /// Flushes every folder of the process; milliseconds until the next count is due, or -1.
    static int SweepAll();

private:
    using tClock = std::chrono::steady_clock;
    using tKey = std::pair<std::string, std::string>; // kind, peer

    struct sFollowed
    {
        tClock::time_point mWindowStart;
        std::string mSince; // the window's start as a time of day, for the count line
        int mWritten = 0;
        unsigned long mFolded = 0;
    };

    /// Mutex held: the count lines of the windows that have passed go to lines, their entries
    /// are forgotten; returns milliseconds to the next count due, or -1.
    int TakeDueLocked(tClock::time_point now, std::vector<std::string>& lines);
    static std::string CountLine(const tKey& key, const sFollowed& followed);
    void Write(const std::vector<std::string>& lines) const;

    const sSettings mSettings;
    std::mutex mMutex;
    std::map<tKey, sFollowed> mFollowed;
    /// When the earliest waiting count is due; max() when none waits.
    tClock::time_point mEarliestDue = tClock::time_point::max();
};
