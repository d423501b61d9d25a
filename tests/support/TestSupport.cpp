/*
 * Helpers that wait on events, measure memory, bring about full disks and leftover segments, and
 * catch error reports. Several classes are scope guards: the constructor changes something
 * process-wide (a limit, a mount, the message handler, the logger) and the destructor puts it
 * back, so nested guards must go in reverse order. An error trace reaches ObserveErrorTrace, which
 * looks for a taker in the list that live cExpectErrorTraces objects keep up to date, and fails
 * the test if there is none. An event report goes from the published relay to its
 * cRecordingEventLogger, which stores it under its own mutex.
 */
#include "tests/support/TestSupport.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMetaType>
#include <QtCore/QSharedMemory>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>

#include <malloc.h>
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// One switch for both HeapInUseKb and ResidentSizeFollowsHeap, so the counter in use and the
// answer about resident size agree.
#define VN_TEST_SANITIZED_HEAP 1
// The sanitizer runtimes' own count of live heap bytes (GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace vntest {

// The condition is tested before any event is handled, so one that already holds returns at once.
// It is tested once more after the deadline, because it may have come true since the last look.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        // The 10 ms bound keeps a steady stream of events from putting off the next look at the
        // condition; the short sleep after it keeps an idle wait from taking a whole core.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::usleep(200);
    }
    return true;
}

// For a line such as "VmRSS:   37068 kB", mid(6) cuts the label, trimmed() the blanks around the
// rest, and the first piece before a space is 37068.
long long ResidentKb()
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

long long HeapInUseKb()
{
#ifdef VN_TEST_SANITIZED_HEAP
    return (long long)(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    const struct mallinfo2 info = mallinfo2();
    // Large blocks that malloc maps on their own are counted in hblkhd and not in uordblks, so the
    // sum is needed to see big buffers.
    return (long long)((info.uordblks + info.hblkhd) / 1024);
#endif
}

bool ResidentSizeFollowsHeap()
{
#ifdef VN_TEST_SANITIZED_HEAP
    return false;
#else
    return true;
#endif
}

// Only the soft limit is lowered. The hard limit stays as it was, so the destructor can raise the
// soft one again without privileges. The limit holds for every file the process writes, the test's
// own output files included.
cFileSizeLimit::cFileSizeLimit(unsigned long long limitBytes)
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    mSavedLimit = limit.rlim_cur;
    // Ignored before the limit is set, so that no write on another thread can meet the limit while
    // the signal still ends the process.
    mPreviousHandler = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = rlim_t(limitBytes);
    mLimited = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

// The reverse order of the constructor: the limit goes up first, and only then can SIGXFSZ act
// again.
cFileSizeLimit::~cFileSizeLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(mSavedLimit);
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, mPreviousHandler);
}

cFullFilesystem::cFullFilesystem(const QString& folder, unsigned long long sizeBytes)
    : mFolder(QDir::cleanPath(folder))
    , mFiller(mFolder + QStringLiteral("/.filler"))
{
    QDir().mkpath(mFolder);
    // The default size gives "size=31457280,mode=0755".
    const QByteArray options = "size=" + QByteArray::number(sizeBytes) + ",mode=0755";
    if (::mount("tmpfs", QFile::encodeName(mFolder).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) !=
        0) {
        mWhy =
            QStringLiteral("cannot mount a tmpfs on %1: %2").arg(mFolder, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    // Must be set before Fill(), which refuses to write when nothing is mounted, as the filler
    // would then land on the real disk. If filling fails, Mounted() is still true and Why() holds
    // the reason.
    mMounted = true;
    if (!Fill())
        mWhy = QStringLiteral("the tmpfs on %1 could not be filled").arg(mFolder);
}

cFullFilesystem::~cFullFilesystem()
{
    // Lazily: a file the code under test still holds open does not keep the folder covered.
    if (mMounted)
        ::umount2(QFile::encodeName(mFolder).constData(), MNT_DETACH);
}

// Appends to the filler, so a later call takes up whatever has become free since, whether or not
// Free() removed the file in between.
bool cFullFilesystem::Fill()
{
    if (!mMounted)
        return false;
    const int fd = ::open(QFile::encodeName(mFiller).constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0)
        return false;
    // Large pieces while they fit, then smaller ones down to a byte: nothing is left.
    static const std::vector<char> zeros(1 << 20, '\0');
    // Each size is repeated until a write fails or comes back short, and what a short write stored
    // stays. The sizes run 1048576, 524288 and so on down to 1; halving 1 gives 0, which ends the
    // loop.
    for (size_t piece = zeros.size(); piece > 0; piece /= 2)
        while (::write(fd, zeros.data(), piece) == ssize_t(piece)) { }
    ::close(fd);
    return FreeBytes() == 0;
}

// Fill() has closed its descriptor by then, so removing the name gives the space back at once.
void cFullFilesystem::Free()
{
    QFile::remove(mFiller);
}

unsigned long long cFullFilesystem::FreeBytes() const
{
    // The struct keyword is needed: the function statvfs hides the type of the same name.
    struct statvfs info
    {
    };
    if (::statvfs(QFile::encodeName(mFolder).constData(), &info) != 0)
        return 0;
    return static_cast<unsigned long long>(info.f_bavail) * info.f_frsize;
}

namespace {
/// The key Qt derives from a key file ('Q' is its project id), or -1 when the file is missing.
int SegmentKeyOf(const QString& keyFile)
{
    return int(ftok(QFile::encodeName(keyFile).constData(), 'Q'));
}
/// Inodes on either side of the predicted one that get a segment: the folder's next files can
/// take a neighbour (another test making files at the same moment), and a claim that clears one
/// and makes its key file again may take the next.
constexpr int kInodesBefore = 16;
constexpr int kInodesAfter = 48;
} // namespace

// Makes the key file for a moment to learn which inode the folder hands out now, then plants
// segments under the keys of the inodes around it. Both ftok and stat need the file to exist, so
// they run before it is removed. When no key can be had the test fails and Count() stays 0.
cDeadProcessSegments::cDeadProcessSegments(const QString& qtKey)
    : mKeyFile(QSharedMemory(qtKey).nativeKey())
{
    QFile::remove(mKeyFile);
    QFile probe(mKeyFile);
    if (!probe.open(QIODevice::WriteOnly)) {
        ADD_FAILURE() << "cannot make " << mKeyFile.toStdString();
        return;
    }
    probe.close();
    struct stat info
    {
    };
    const int key = SegmentKeyOf(mKeyFile);
    const bool known = key != -1 && ::stat(QFile::encodeName(mKeyFile).constData(), &info) == 0;
    QFile::remove(mKeyFile);
    if (!known) {
        ADD_FAILURE() << "no key for " << mKeyFile.toStdString();
        return;
    }
    for (int offset = -kInodesBefore; offset <= kInodesAfter; ++offset) {
        // ftok puts the low 16 bits of the inode at the bottom of the key; the bits above come
        // from the project id and the device and are kept. With key 0x51032a10, offset 3 gives
        // 0x51032a13. The mask makes the low part wrap within its 16 bits, so a step past 0xffff
        // leaves the upper bits alone.
        const int planted = (key & ~0xffff) | int((info.st_ino + offset) & 0xffff);
        // A key some live process uses is left to it.
        const int id = shmget(key_t(planted), 1, IPC_CREAT | IPC_EXCL | 0600);
        // IPC_EXCL makes shmget fail for a key already in use, so Count() can be below the 65 keys
        // tried.
        if (id == -1)
            continue;
        mKeys.push_back(planted);
        mIds.push_back(id);
    }
}

cDeadProcessSegments::~cDeadProcessSegments()
{
    for (int id : mIds)
        shmctl(id, IPC_RMID, nullptr); // fails harmlessly for one a claim removed
}

// Asks for the key file as it is now, so call it after the claim; with no file there the answer is
// false. mKeys keeps a key even after the claim has removed its segment, so the meeting is still
// seen.
bool cDeadProcessSegments::KeyFileMetOne() const
{
    const int key = SegmentKeyOf(mKeyFile);
    return key != -1 && std::find(mKeys.begin(), mKeys.end(), key) != mKeys.end();
}

// The peaks start from the two members set before them, which relies on the order of declaration
// in the class. A peak is thus never below its start, and growth is never negative.
cMemoryPeak::cMemoryPeak()
    : mResidentBefore(ResidentKb())
    , mHeapBefore(HeapInUseKb())
    , mResidentPeak(mResidentBefore)
    , mHeapPeak(mHeapBefore)
{
    EXPECT_GT(mResidentBefore, 0) << "no resident size in /proc/self/status";
}

// Sees only the moment of the call: a rise and fall between two samples goes unnoticed, so call it
// where the most memory is held.
void cMemoryPeak::Sample()
{
    mResidentPeak = std::max(mResidentPeak, ResidentKb());
    mHeapPeak = std::max(mHeapPeak, HeapInUseKb());
}

std::string cMemoryPeak::Text() const
{
    char text[200];
    std::snprintf(text, sizeof text,
                  "resident %.1f MB before, %.1f MB at most (+%.1f MB); heap %.1f MB before, %.1f MB at most "
                  "(+%.1f MB)",
                  mResidentBefore / 1024.0, mResidentPeak / 1024.0, (mResidentPeak - mResidentBefore) / 1024.0,
                  mHeapBefore / 1024.0, mHeapPeak / 1024.0, (mHeapPeak - mHeapBefore) / 1024.0);
    return text;
}

void cMemoryPeak::ExpectGrowthBelow(long long limitKb) const
{
    EXPECT_LT(mHeapPeak - mHeapBefore, limitKb) << "the heap grew: " << Text();
    if (ResidentSizeFollowsHeap()) {
        EXPECT_LT(mResidentPeak - mResidentBefore, limitKb) << "resident memory grew: " << Text();
    }
}

// The condition runs on the calling thread while others change what it reads, so it must read
// atomics or take a lock.
bool WaitWithoutEvents(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        QThread::usleep(200);
    }
    return true;
}

bool ProcessPostedEvents(int timeoutMs)
{
    // Shared: a marker that runs after a failed wait still has somewhere to write.
    auto reached = std::make_shared<bool>(false);
    // Queued explicitly: a direct call would set the marker at once, before the events already
    // waiting. It runs on the application object's thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [reached] { *reached = true; }, Qt::QueuedConnection);
    return WaitUntil([&] { return *reached; }, timeoutMs);
}

void ExpectAsGolden(const QByteArray& actual, const QByteArray& expected, const QString& goldenPath,
                    const QString& actualPath)
{
    if (actual == expected)
        return;
    QDir().mkpath(QFileInfo(actualPath).absolutePath());
    QFile out(actualPath);
    if (out.open(QIODevice::WriteOnly))
        out.write(actual);
    ADD_FAILURE() << "differs from " << goldenPath.toStdString() << "; written to " << actualPath.toStdString();
}

namespace {
// The live expectations, newest last; reports come on any thread.
std::mutex gExpectationsMutex;
// Not owned. An entry is valid because its destructor takes it out under the mutex, which
// ObserveErrorTrace holds while it uses the pointers.
std::vector<cExpectErrorTraces*> gExpectations;

void AddExpectation(cExpectErrorTraces* expectation)
{
    std::lock_guard<std::mutex> lock(gExpectationsMutex);
    gExpectations.push_back(expectation);
}
} // namespace

// Goes from the newest expectation to the oldest and stops at the first pattern that matches; the
// newest one that takes any is only remembered until all patterns have been tried. The pattern is
// searched for within the line, so it needs its own anchors to be tied to the ends.
void ObserveErrorTrace(const char* line)
{
    {
        // A named report is credited to its expectation even inside a capture that takes any.
        std::lock_guard<std::mutex> lock(gExpectationsMutex);
        const QString text = QString::fromUtf8(line);
        cExpectErrorTraces* any = nullptr;
        for (auto it = gExpectations.rbegin(); it != gExpectations.rend(); ++it) {
            cExpectErrorTraces& expectation = **it;
            if (expectation.mAny) {
                if (!any)
                    any = &expectation;
            } else if (expectation.mPattern.match(text).hasMatch()) {
                expectation.mSeen.fetch_add(1, std::memory_order_relaxed);
                return;
            }
        }
        if (any) {
            any->mSeen.fetch_add(1, std::memory_order_relaxed);
            return;
        }
    }
    // Reached with the mutex released, so reporting the failure does not hold up other threads'
    // traces or expectations.
    ADD_FAILURE() << "Unexpected error trace: " << line;
}

// mAtLeast stays 0, so this form never fails the test for a lack of reports.
cExpectErrorTraces::cExpectErrorTraces()
    : mAny(true)
{
    AddExpectation(this);
}

cExpectErrorTraces::cExpectErrorTraces(const std::string& pattern, int atLeast)
    : mPattern(QString::fromStdString(pattern))
    , mAny(false)
    , mAtLeast(atLeast)
{
    EXPECT_TRUE(mPattern.isValid()) << "error trace pattern " << pattern;
    AddExpectation(this);
}

// Leaves the list before the count is read: from then on no thread can add to it, so the number
// compared is final.
cExpectErrorTraces::~cExpectErrorTraces()
{
    {
        std::lock_guard<std::mutex> lock(gExpectationsMutex);
        gExpectations.erase(std::find(gExpectations.begin(), gExpectations.end(), this));
    }
    if (Seen() < mAtLeast)
        ADD_FAILURE() << "No error trace matched " << mPattern.pattern().toStdString();
}

int cExpectErrorTraces::Seen() const
{
    // Relaxed, so it is a count and nothing more: seeing it rise does not make the reporting
    // thread's other writes visible.
    return mSeen.load(std::memory_order_relaxed);
}

void FailOnUnexpectedErrorTraces()
{
    SetErrorTraceObserver(ObserveErrorTrace);
}

namespace {
std::mutex gDebugMutex;
// Global because a Qt message handler is a plain function with no object to write to. It keeps its
// messages after Stop(), until the next capture clears it.
QStringList gDebugMessages;
QtMessageHandler gPreviousHandler = nullptr;

void CaptureHandler(QtMsgType, const QMessageLogContext&, const QString& message)
{
    std::lock_guard<std::mutex> lock(gDebugMutex);
    gDebugMessages.append(message);
}
} // namespace

cTraceCapture::cTraceCapture()
{
    {
        std::lock_guard<std::mutex> lock(gDebugMutex);
        gDebugMessages.clear();
    }
    // Sends out what was printed earlier, so that it does not end up in the captured text.
    std::fflush(stdout);
    gPreviousHandler = qInstallMessageHandler(CaptureHandler);
    ::testing::internal::CaptureStdout();
}

cTraceCapture::~cTraceCapture()
{
    Stop();
}

// Flushes first, so that output still in the stdio buffer is part of the captured text. Later
// calls, the destructor's among them, find mRunning false and only return the stored text.
QString cTraceCapture::Stop()
{
    if (mRunning) {
        mRunning = false;
        std::fflush(stdout);
        mStdout = QString::fromStdString(::testing::internal::GetCapturedStdout());
        qInstallMessageHandler(gPreviousHandler);
    }
    return mStdout;
}

QStringList cTraceCapture::DebugMessages() const
{
    std::lock_guard<std::mutex> lock(gDebugMutex);
    return gDebugMessages;
}

// Stands between the process's logger pointer and a recorder that may go at any time. Its mutex is
// held for the whole of each forwarded call, so once Retire() returns no thread is inside the
// recorder. The recorder must therefore not report to the published logger from within a call, as
// the mutex is not recursive.
class cRecordingEventLogger::cRelay final : public cEventLogger
{
public:
    explicit cRelay(cRecordingEventLogger& target)
        : mTarget(&target)
    {
    }

    void EventLoggerReportEvent(const char* text) override { Pass(&cEventLogger::EventLoggerReportEvent, text); }
    void EventLoggerReportNotification(const char* text) override
    {
        Pass(&cEventLogger::EventLoggerReportNotification, text);
    }
    void EventLoggerReportErrorEvent(const char* text) override
    {
        Pass(&cEventLogger::EventLoggerReportErrorEvent, text);
    }
    void EventLoggerReportExplicitErrorEvent(const char* text) override
    {
        Pass(&cEventLogger::EventLoggerReportExplicitErrorEvent, text);
    }
    void EventLoggerReportHistory(const char* text) override { Pass(&cEventLogger::EventLoggerReportHistory, text); }
    bool HasErrorEventOccurred() const override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mTarget && mTarget->HasErrorEventOccurred();
    }
    void PermanentlyRemoveAllLogs() override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mTarget)
            mTarget->PermanentlyRemoveAllLogs();
    }
    void CopyEventLogs() override { }
    void ArchiveEventLogs(const char*) override { }

    /// Waits for a call in progress to end; later ones pass nothing on.
    void Retire()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mTarget = nullptr;
    }

private:
    // The pointer names a virtual method of the base, so the call lands in the recorder's
    // override, which supplies the level.
    void Pass(void (cEventLogger::*report)(const char*), const char* text)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mTarget)
            (mTarget->*report)(text);
    }

    mutable std::mutex mMutex;
    cRecordingEventLogger* mTarget;
};

namespace {
// Every relay published. Never freed: a logger kept by a static object may still go at exit.
std::mutex gRelaysMutex;
std::vector<std::unique_ptr<cEventLogger>>& Relays()
{
    // Made on first use, so a recorder built during static initialisation finds it. Callers hold
    // gRelaysMutex.
    static auto* const relays = new std::vector<std::unique_ptr<cEventLogger>>;
    return *relays;
}
} // namespace

cRecordingEventLogger::cRecordingEventLogger()
    : mPrevious(cEventLogger::InstanceOrNull())
    , mRelay(new cRelay(*this))
{
    {
        std::lock_guard<std::mutex> lock(gRelaysMutex);
        Relays().emplace_back(mRelay);
    }
    // Comes last: from here other threads can report, so the relay must already be owned by the
    // list and the recorder's mutex and reports be constructed.
    cEventLogger::SetInstance(mRelay);
}

cRecordingEventLogger::~cRecordingEventLogger()
{
    // First the old logger is put back, so that new readers no longer get the relay; then Retire()
    // waits out a call in progress before the members are destroyed.
    cEventLogger::SetInstance(mPrevious);
    mRelay->Retire();
}

// Worked out from the stored reports, so PermanentlyRemoveAllLogs also resets the answer.
bool cRecordingEventLogger::HasErrorEventOccurred() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (const sReport& report : mReports)
        if (report.level == 2 || report.level == 4)
            return true;
    return false;
}

void cRecordingEventLogger::PermanentlyRemoveAllLogs()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mReports.clear();
}

// A copy, so the caller can go through it while other threads go on reporting.
std::vector<cRecordingEventLogger::sReport> cRecordingEventLogger::Reports() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mReports;
}

bool cRecordingEventLogger::Contains(const QString& fragment) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (const sReport& report : mReports)
        if (report.text.contains(fragment))
            return true;
    return false;
}

void cRecordingEventLogger::Record(int level, const char* text)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mReports.push_back({level, QString::fromUtf8(text)});
}

} // namespace vntest

namespace vntest {

namespace {
QString gTemporaryHomePath;
// In the order of values[] in SetUp, which pairs the two by index; a new variable needs an entry
// in both and a higher loop bound there.
const char* const kHomeVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"};
} // namespace

void RegisterValueTypeNames()
{
    qRegisterMetaType<UBYTE>("UBYTE");
    qRegisterMetaType<UWORD>("UWORD");
    qRegisterMetaType<SWORD>("SWORD");
    qRegisterMetaType<ULONG>("ULONG");
}

void cTemporaryHome::SetUp()
{
    mDir = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(mDir->isValid());
    const QString home = mDir->path();
    const QString values[] = {home, home + QStringLiteral("/.local/share"), home + QStringLiteral("/.config"),
                              home + QStringLiteral("/.cache")};
    for (int i = 0; i < 4; ++i) {
        const QByteArray name(kHomeVariables[i]);
        // Kept apart from the value because qgetenv gives an empty array both for an unset
        // variable and for one set to nothing; TearDown must unset the first and restore the
        // second.
        mWasSet[name] = qEnvironmentVariableIsSet(kHomeVariables[i]);
        mSaved[name] = qgetenv(kHomeVariables[i]);
        qputenv(kHomeVariables[i], values[i].toLocal8Bit());
    }
    gTemporaryHomePath = home;
}

// The variables point back to the former folders before the temporary one is deleted with its
// content, so none of them names a folder that is gone.
void cTemporaryHome::TearDown()
{
    for (const char* variable : kHomeVariables) {
        const QByteArray name(variable);
        if (mWasSet[name])
            qputenv(variable, mSaved[name]);
        else
            qunsetenv(variable);
    }
    gTemporaryHomePath.clear();
    mDir.reset();
}

QString cTemporaryHome::Path()
{
    return gTemporaryHomePath;
}

} // namespace vntest
