#pragma once

#include "VNNet/Core/VNTypes.h"

#include <QtCore/QByteArray>
#include <QtCore/QElapsedTimer>
#include <QtCore/QList>

#include <deque>
#include <functional>
#include <map>
#include <string>

/// How long cPasswordThrottle makes wrong passwords wait, and how much it keeps.
struct sPasswordThrottleLimits
{
    qint64 mFirstDelayMs = 1000;
    qint64 mMaxDelayMs = 60000;
    /// Quiet this long after its last answer, an address starts again from the first delay.
    qint64 mForgetAfterMs = 10 * 60 * 1000;
    /// An address that keeps going is logged this often.
    qint64 mReportEveryMs = 60 * 60 * 1000;
    size_t mMaxAddresses = 256;
    size_t mMaxWaitingPerAddress = 4;
};

/// Slows down the guessing of passwords sent over the network. Per peer address (whichever of
/// its connections a guess comes on), a wrong password is answered only after a wait that starts
/// at one second and doubles with each further wrong one, up to a minute; a guess that arrives
/// while its address waits is held (a few per address) and checked when the wait ends, any more
/// are dropped unchecked. What an address did is logged in one line with its count: once it has
/// been quiet for ten minutes, every hour while it goes on, when the table is full and it is the
/// one least recently heard from, or when the service ends. Connection 0 (this process) has no
/// address: its guesses are checked and answered at once.
///
/// Owned by the service that checks the passwords; used on the Syscall thread or under the
/// dispatch lock (its dispatch, its ticks, its ConnectionTerminated), never waits: the service
/// calls Poll from its tick while HasWork().
class cPasswordThrottle
{
public:
    using sLimits = sPasswordThrottleLimits;

    /// One password message: who sent it and what the service needs to check and answer it.
    struct sGuess
    {
        UWORD mConnectionId = 0;
        UWORD mSource = 0;
        QList<QByteArray> mFields;
    };
    /// Checks a guess and, when it is right, acts on it (authorises, answers); true when right.
    using tCheck = std::function<bool(const sGuess&)>;
    /// Answers a wrong guess.
    using tRefuse = std::function<void(const sGuess&)>;
    /// Milliseconds on a steady clock.
    using tClock = std::function<qint64()>;
    /// The peer address of a connection; empty when the table has none.
    using tAddressOf = std::function<std::string(UWORD connectionId)>;

    /// service names the checker in the log line. clock and addressOf replace the steady clock and
    /// the connection table's host name (tests only).
    cPasswordThrottle(const char* service, tCheck check, tRefuse refuse, sLimits limits = sLimits(),
                      tClock clock = tClock(), tAddressOf addressOf = tAddressOf());
    /// Logs what the addresses still held did.
    ~cPasswordThrottle();
    cPasswordThrottle(const cPasswordThrottle&) = delete;
    cPasswordThrottle& operator=(const cPasswordThrottle&) = delete;

    /// A password message: checked now, or held until its address's wait ends.
    void Submit(const sGuess& guess);
    /// Sends the refusals that are due and checks held guesses whose turn came; true while
    /// anything still waits (the owner asks for another tick).
    bool Poll();
    /// Forgets what waits for the connection: its answers have nowhere to go. The address's wait
    /// stays.
    void ConnectionEnded(UWORD connectionId);

    bool HasWork() const;
    /// A guess of the connection is held or its refusal waits.
    bool HasWorkFor(UWORD connectionId) const;
    size_t AddressCount() const { return mAddresses.size(); }
    /// The address's current wait before an answer, in milliseconds; 0 when it has none.
    qint64 DelayOf(const std::string& address) const;
    const sLimits& Limits() const { return mLimits; }
    /// A first delay of 0 answers every wrong password at once (tests of what is checked).
    void SetLimits(const sLimits& limits) { mLimits = limits; }

    /// The connection table's host name of a connection: a serving connection's peer address.
    static std::string PeerAddress(UWORD connectionId);

private:
    struct sAddress
    {
        int mWrongInRow = 0;             // checked wrong guesses: the wait's exponent
        unsigned long long mRefused = 0; // wrong or dropped since the last line
        qint64 mFirstRefused = 0;
        qint64 mAnswerAt = 0; // the last refusal's time: nothing is checked before it
        qint64 mLastHeard = 0;
        qint64 mReportedAt = 0;
        std::deque<sGuess> mWaiting;
        std::deque<std::pair<qint64, sGuess>> mRefusals;
    };
    using tAddresses = std::map<std::string, sAddress>;

    qint64 Now() const;
    /// Makes the entry of a new address, letting go of the one least recently heard from when
    /// the table is full.
    tAddresses::iterator Add(const std::string& address, qint64 now);
    void Wrong(sAddress& entry, const sGuess& guess, qint64 now);
    void CheckWaiting(sAddress& entry, qint64 now);
    /// Logs and forgets addresses quiet long enough; logs those that went on for an hour.
    void Sweep(qint64 now);
    void Report(const std::string& address, sAddress& entry);
    /// Reports an entry about to go, its held guesses counted as refused.
    void Discard(const std::string& address, sAddress& entry);

    const char* mService;
    tCheck mCheck;
    tRefuse mRefuse;
    sLimits mLimits;
    tClock mClock;
    tAddressOf mAddressOf;
    QElapsedTimer mSteady;
    qint64 mLastSweep = 0;
    tAddresses mAddresses;
};
