#pragma once

#include "VNNet/Core/EventLogger.h"

#include <gtest/gtest.h>

#include <QtCore/QString>
#include <QtCore/QByteArray>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <atomic>
#include <functional>
#include <memory>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

/// Lets GoogleTest print Qt strings in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace vntest {

/// Spins the event loop until condition holds or timeoutMs passes; returns whether it held.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

/// The process's resident size in kB (VmRSS); 0 when it cannot be read.
long long ResidentKb();
/// What the allocator has handed out and not had back, in kB (under a sanitizer, its own count).
long long HeapInUseKb();
/// False under a sanitizer: AddressSanitizer's quarantine keeps freed blocks resident for a while
/// and ThreadSanitizer's shadow grows with the memory touched, so the resident size grows with
/// what passes through the heap, not only with what is held.
bool ResidentSizeFollowsHeap();

/// Lets files grow to at most limitBytes while it lives: a write past it fails (EFBIG) as on a
/// full disk, rather than ending the process (SIGXFSZ is ignored meanwhile). It stops writes as
/// root too, where a folder's permissions would not.
class cFileSizeLimit
{
public:
    explicit cFileSizeLimit(unsigned long long limitBytes);
    ~cFileSizeLimit();
    cFileSizeLimit(const cFileSizeLimit&) = delete;
    cFileSizeLimit& operator=(const cFileSizeLimit&) = delete;
    /// Whether the limit was set.
    bool Limited() const { return mLimited; }

private:
    unsigned long long mSavedLimit = 0;
    void (*mPreviousHandler)(int) = nullptr;
    bool mLimited = false;
};

/// A small tmpfs mounted over folder while it lives, filled to its last byte as a full disk is:
/// writes into it fail (ENOSPC), and a page of a shared mapping there that has no space of its own
/// ends the process (SIGBUS) when touched. What the folder held before shows again when it goes.
/// Mounting needs the right to (root, as CI runs the tests); a test skips when it was not given.
class cFullFilesystem
{
public:
    explicit cFullFilesystem(const QString& folder, unsigned long long sizeBytes = 30ull * 1024 * 1024);
    ~cFullFilesystem();
    cFullFilesystem(const cFullFilesystem&) = delete;
    cFullFilesystem& operator=(const cFullFilesystem&) = delete;

    /// Whether the tmpfs is mounted; Why() says why not.
    bool Mounted() const { return mMounted; }
    QString Why() const { return mWhy; }
    /// Fills what is free (a file of its own); true when no byte is left.
    bool Fill();
    /// Removes what Fill wrote: the space is there again.
    void Free();
    /// Bytes a file can still take there.
    unsigned long long FreeBytes() const;

private:
    QString mFolder;
    QString mFiller;
    bool mMounted = false;
    QString mWhy;
};

/// System V segments with nobody attached, as processes that were killed leave them, planted
/// under the keys that the key file of a QSharedMemory key is about to get: Qt keys a segment by
/// the low 16 bits of its key file's inode, and a file made next in the file's folder takes one
/// of the inodes just around that of a file made and removed there now. Removed when it goes.
class cDeadProcessSegments
{
public:
    /// qtKey is the QSharedMemory key; its key file must not exist (it is removed).
    explicit cDeadProcessSegments(const QString& qtKey);
    ~cDeadProcessSegments();
    cDeadProcessSegments(const cDeadProcessSegments&) = delete;
    cDeadProcessSegments& operator=(const cDeadProcessSegments&) = delete;
    /// How many were planted.
    int Count() const { return int(mIds.size()); }
    /// Whether the key file now stands under a planted key: a claim of the key then met one.
    bool KeyFileMetOne() const;

private:
    QString mKeyFile;
    std::vector<int> mKeys;
    std::vector<int> mIds;
};

/// Resident size and heap in use when made, and the highest of each that Sample() saw since.
class cMemoryPeak
{
public:
    cMemoryPeak();
    void Sample();
    /// "resident 36.2 MB before, 37.2 MB at most (+0.9 MB); heap ..." for the test's output.
    std::string Text() const;
    /// Fails the running test when the heap, or the resident size where it follows the heap, grew
    /// by limitKb or more.
    void ExpectGrowthBelow(long long limitKb) const;

private:
    long long mResidentBefore;
    long long mHeapBefore;
    long long mResidentPeak;
    long long mHeapPeak;
};

/// Handles every event posted to this thread before the call: queues a marker behind them and
/// spins the event loop until it has run. What those events post in turn comes after the marker.
/// A check that nothing more comes goes after this, rather than after a pause. False when the
/// marker did not run within timeoutMs.
bool ProcessPostedEvents(int timeoutMs = 5000);

/// Waits for a condition that other threads make true, without running this thread's event loop
/// (nothing queued to it is delivered meanwhile); false when it does not hold within timeoutMs.
bool WaitWithoutEvents(const std::function<bool()>& condition, int timeoutMs = 20000);

/// Every error report is a fault unless the running test expects it: in the test executables
/// that opt in (vn_add_test), a watch fails the test on each error trace reported while nothing
/// expects it. A test that drives a failure names the report it causes: while a
/// cExpectErrorTraces(pattern) lives, reports whose whole line matches the regular expression
/// pattern pass, and the expectation fails the test if fewer than atLeast came by its end (0 for a
/// report that may or may not come, by the order of threads). The plain form (and a
/// cTraceCapture or cRecordingEventLogger, whose users read the reports themselves) lets any pass.
class cExpectErrorTraces
{
public:
    cExpectErrorTraces();
    explicit cExpectErrorTraces(const std::string& pattern, int atLeast = 1);
    ~cExpectErrorTraces();
    cExpectErrorTraces(const cExpectErrorTraces&) = delete;
    cExpectErrorTraces& operator=(const cExpectErrorTraces&) = delete;

    /// How many reports matched so far (tests of reports from another thread wait on it).
    int Seen() const;

private:
    friend void ObserveErrorTrace(const char* line);
    QRegularExpression mPattern;
    bool mAny;
    int mAtLeast = 0;
    std::atomic<int> mSeen{0};
};

/// Installs the watch described above (linked in by the executables that opt in).
void FailOnUnexpectedErrorTraces();

/// The watch itself: fails the running test unless a live expectation takes line.
void ObserveErrorTrace(const char* line);

/// Compares actual with expected, the content of the golden file at goldenPath (filled in where
/// the test must); a mismatch fails the test and leaves actual at actualPath, to look at or to
/// copy over the golden file.
void ExpectAsGolden(const QByteArray& actual, const QByteArray& expected, const QString& goldenPath,
                    const QString& actualPath);

/// Captures what the diagnostic traces write: standard output and Qt's debug channel.
/// One capture at a time; construct, run the code, then call Stop().
class cTraceCapture
{
public:
    cTraceCapture();
    ~cTraceCapture();
    cTraceCapture(const cTraceCapture&) = delete;
    cTraceCapture& operator=(const cTraceCapture&) = delete;

    /// Ends the capture (once) and returns standard output; DebugMessages() holds the Qt messages.
    QString Stop();
    QStringList DebugMessages() const;

private:
    cExpectErrorTraces mExpected;
    bool mRunning = true;
    QString mStdout;
};

/// An event logger that records every report, published while it lives. What is published is a
/// relay to it that is kept until the process ends: a thread may read the process's logger just
/// before this one goes and call it just after, and the relay then passes nothing on.
class cRecordingEventLogger : public cEventLogger
{
public:
    struct sReport
    {
        int level; // 0 history, 1 notification, 2 error, 3 event, 4 explicit error
        QString text;
    };

    cRecordingEventLogger();
    ~cRecordingEventLogger() override;

    void EventLoggerReportEvent(const char* text) override { Record(3, text); }
    void EventLoggerReportNotification(const char* text) override { Record(1, text); }
    void EventLoggerReportErrorEvent(const char* text) override { Record(2, text); }
    void EventLoggerReportExplicitErrorEvent(const char* text) override { Record(4, text); }
    void EventLoggerReportHistory(const char* text) override { Record(0, text); }
    bool HasErrorEventOccurred() const override;
    void PermanentlyRemoveAllLogs() override;
    void CopyEventLogs() override { }
    void ArchiveEventLogs(const char*) override { }

    std::vector<sReport> Reports() const;
    /// Whether any report's text contains fragment.
    bool Contains(const QString& fragment) const;

private:
    void Record(int level, const char* text);

    cExpectErrorTraces mExpected;
    mutable std::mutex mMutex;
    std::vector<sReport> mReports;
    cEventLogger* mPrevious;
    class cRelay;
    cRelay* mRelay; // published in its place; owned by the process-wide list of relays
};

/// Registers the unit's value types under the names that queued signals and driver properties
/// use ("UBYTE", "UWORD", "SWORD", "ULONG"), as the program does at start-up; the test programs'
/// one registration of them. Any number of times, from the test thread. Not done by the test
/// mains: the program's own registration is under test in some programs.
void RegisterValueTypeNames();

/// Points HOME and the XDG data, config and cache folders at a fresh temporary folder for
/// its lifetime, so that nothing a test runs writes into the developer's own folders. Use it
/// as a global environment (registered at namespace scope in one of the test's sources):
///   const auto* const kHome = ::testing::AddGlobalTestEnvironment(new vntest::cTemporaryHome);
/// so that it takes effect before any test, and anything cached on first use, reads a folder.
class cTemporaryHome : public ::testing::Environment
{
public:
    void SetUp() override;
    void TearDown() override;

    /// The temporary home folder; empty before SetUp.
    static QString Path();

private:
    std::unique_ptr<QTemporaryDir> mDir;
    std::map<QByteArray, QByteArray> mSaved; // variable -> former value ("" when unset)
    std::map<QByteArray, bool> mWasSet;
};

} // namespace vntest
