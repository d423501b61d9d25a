/*
 * Makes wrong network passwords wait longer and longer, with one entry per peer address shared by
 * its connections. Submit checks a guess at once or holds it; a wrong one goes through Wrong,
 * which sets the entry's mAnswerAt and queues the refusal. Poll later sends the refusals that are
 * due and checks held guesses, while Sweep drops quiet entries and logs counts. They share
 * mAddresses and take no lock here, and an entry must still be in that map when it is reported.
 */
#include "VNNet/Core/PasswordThrottle.h"

#include "VNNet/Core/ConnectionTableInterface.h"
#include "VNNet/Core/DebugTrace.h"

#include <algorithm>

namespace {

// A connection whose table has no host name still comes from the network: its guesses share one
// entry rather than escaping the wait.
const std::string kUnknownAddress = "(unknown address)";

} // namespace

cPasswordThrottle::cPasswordThrottle(const char* service, tCheck check, tRefuse refuse, sLimits limits, tClock clock,
                                     tAddressOf addressOf)
    : mService(service)
    , mCheck(std::move(check))
    , mRefuse(std::move(refuse))
    , mLimits(limits)
    , mClock(std::move(clock))
    , mAddressOf(addressOf ? std::move(addressOf) : tAddressOf(PeerAddress))
{
    // elapsed() is undefined until the timer has been started.
    mSteady.start();
}

cPasswordThrottle::~cPasswordThrottle()
{
    for (auto& address : mAddresses)
        Discard(address.first, address.second);
}

std::string cPasswordThrottle::PeerAddress(UWORD connectionId)
{
    cConnectionTableInterface* table = GetConnectionTableInterface();
    return table ? table->GetHostNameFromConnectionID(connectionId) : std::string();
}

qint64 cPasswordThrottle::Now() const
{
    return mClock ? mClock() : mSteady.elapsed();
}

void cPasswordThrottle::Submit(const sGuess& guess)
{
    if (guess.mConnectionId == 0) {
        if (!mCheck(guess))
            mRefuse(guess);
        return;
    }
    const qint64 now = Now();
    // Sweeping here too covers the times when nothing waits and the owner need not poll. It comes
    // before the lookup because it can erase the entry found.
    if (now - mLastSweep >= 1000)
        Sweep(now);
    std::string address = mAddressOf(guess.mConnectionId);
    if (address.empty())
        address = kUnknownAddress;
    auto found = mAddresses.find(address);
    if (found == mAddresses.end()) {
        // Only a wrong password makes an entry: right ones leave nothing behind.
        if (mCheck(guess))
            return;
        found = Add(address, now);
        Wrong(found->second, guess, now);
        return;
    }
    sAddress& entry = found->second;
    entry.mLastHeard = now;
    // Held guesses go first, so a newcomer does not overtake them even when the wait is already
    // over. A right guess leaves mWrongInRow as it is: the next wrong one still gets the longer
    // delay.
    if (entry.mWaiting.empty() && now >= entry.mAnswerAt) {
        if (!mCheck(guess))
            Wrong(entry, guess, now);
        return;
    }
    if (entry.mWaiting.size() < mLimits.mMaxWaitingPerAddress) {
        entry.mWaiting.push_back(guess);
        return;
    }
    // Dropped unchecked: a peer that does not wait for its answers gets none.
    if (entry.mRefused++ == 0)
        entry.mFirstRefused = now;
}

cPasswordThrottle::tAddresses::iterator cPasswordThrottle::Add(const std::string& address, qint64 now)
{
    if (mAddresses.size() >= mLimits.mMaxAddresses) {
        Sweep(now);
        if (mAddresses.size() >= mLimits.mMaxAddresses) {
            // Its held guesses and refusal go unanswered: a flood from more addresses than the
            // table holds gets no answers it could count on.
            auto oldest = std::min_element(mAddresses.begin(), mAddresses.end(), [](const auto& a, const auto& b) {
                return a.second.mLastHeard < b.second.mLastHeard;
            });
            // Before the erase: Report asks DelayOf, which looks the address up in mAddresses.
            Discard(oldest->first, oldest->second);
            mAddresses.erase(oldest);
        }
    }
    sAddress entry;
    entry.mLastHeard = now;
    entry.mReportedAt = now;
    return mAddresses.emplace(address, std::move(entry)).first;
}

void cPasswordThrottle::Wrong(sAddress& entry, const sGuess& guess, qint64 now)
{
    if (entry.mRefused++ == 0)
        entry.mFirstRefused = now;
    // The count is used before it is raised: with the default limits the first wrong guess waits
    // 1000 << 0 = 1000 ms, the third 4000, and the seventh 64000 cut to 60000. The cap of 30 keeps
    // that shift within 64 bits however long the row gets.
    const int doublings = std::min(entry.mWrongInRow++, 30);
    const qint64 delay = std::min(mLimits.mFirstDelayMs << doublings, mLimits.mMaxDelayMs);
    entry.mAnswerAt = now + delay;
    if (delay <= 0)
        mRefuse(guess);
    else
        entry.mRefusals.emplace_back(entry.mAnswerAt, guess);
}

qint64 cPasswordThrottle::DelayOf(const std::string& address) const
{
    const auto found = mAddresses.find(address);
    if (found == mAddresses.end() || found->second.mWrongInRow == 0)
        return 0;
    // One less than the count, which Wrong has already raised: after three wrong guesses 1000 << 2
    // gives 4000 ms.
    const int doublings = std::min(found->second.mWrongInRow - 1, 30);
    return std::min(mLimits.mFirstDelayMs << doublings, mLimits.mMaxDelayMs);
}

void cPasswordThrottle::CheckWaiting(sAddress& entry, qint64 now)
{
    // A wrong guess moves mAnswerAt ahead and so ends the loop, unless the delay is 0; a right one
    // lets the next be checked in the same pass.
    while (!entry.mWaiting.empty() && now >= entry.mAnswerAt) {
        const sGuess guess = entry.mWaiting.front();
        entry.mWaiting.pop_front();
        if (!mCheck(guess))
            Wrong(entry, guess, now);
    }
}

bool cPasswordThrottle::Poll()
{
    const qint64 now = Now();
    for (auto& address : mAddresses) {
        sAddress& entry = address.second;
        // Refusals are queued in time order, so looking at the front is enough. They go out before
        // held guesses are checked, so an address gets its earlier refusal before the answer to a
        // held guess.
        while (!entry.mRefusals.empty() && entry.mRefusals.front().first <= now) {
            const sGuess guess = entry.mRefusals.front().second;
            entry.mRefusals.pop_front();
            mRefuse(guess);
        }
        CheckWaiting(entry, now);
    }
    // After the loop, since a sweep can erase entries the loop would still be walking.
    if (now - mLastSweep >= 1000)
        Sweep(now);
    return HasWork();
}

void cPasswordThrottle::ConnectionEnded(UWORD connectionId)
{
    for (auto& address : mAddresses) {
        sAddress& entry = address.second;
        const auto held = std::remove_if(entry.mWaiting.begin(), entry.mWaiting.end(),
                                         [&](const sGuess& g) { return g.mConnectionId == connectionId; });
        // Never checked, never answered: refused all the same.
        if (held != entry.mWaiting.end() && entry.mRefused == 0)
            entry.mFirstRefused = Now();
        entry.mRefused += static_cast<unsigned long long>(entry.mWaiting.end() - held);
        entry.mWaiting.erase(held, entry.mWaiting.end());
        // Not added to mRefused: Wrong counted these when it queued them.
        entry.mRefusals.erase(std::remove_if(entry.mRefusals.begin(), entry.mRefusals.end(),
                                             [&](const auto& r) { return r.second.mConnectionId == connectionId; }),
                              entry.mRefusals.end());
    }
}

bool cPasswordThrottle::HasWork() const
{
    for (const auto& address : mAddresses)
        if (!address.second.mWaiting.empty() || !address.second.mRefusals.empty())
            return true;
    return false;
}

bool cPasswordThrottle::HasWorkFor(UWORD connectionId) const
{
    for (const auto& address : mAddresses) {
        for (const sGuess& guess : address.second.mWaiting)
            if (guess.mConnectionId == connectionId)
                return true;
        for (const auto& refusal : address.second.mRefusals)
            if (refusal.second.mConnectionId == connectionId)
                return true;
    }
    return false;
}

void cPasswordThrottle::Sweep(qint64 now)
{
    mLastSweep = now;
    for (auto it = mAddresses.begin(); it != mAddresses.end();) {
        sAddress& entry = it->second;
        const bool idle = entry.mWaiting.empty() && entry.mRefusals.empty();
        // Quiet time runs from the later of the last message and the last answer: heard at 100000
        // with its answer at 160000, an address is forgotten from 760000 by default.
        if (idle && now - std::max(entry.mAnswerAt, entry.mLastHeard) >= mLimits.mForgetAfterMs) {
            Report(it->first, entry);
            it = mAddresses.erase(it);
            continue;
        }
        if (entry.mRefused > 0 && now - entry.mReportedAt >= mLimits.mReportEveryMs) {
            Report(it->first, entry);
            entry.mReportedAt = now;
        }
        ++it;
    }
}

void cPasswordThrottle::Discard(const std::string& address, sAddress& entry)
{
    // Held guesses go unchecked and unanswered: refused all the same.
    if (!entry.mWaiting.empty() && entry.mRefused == 0)
        entry.mFirstRefused = entry.mLastHeard;
    entry.mRefused += entry.mWaiting.size();
    entry.mWaiting.clear();
    entry.mRefusals.clear();
    Report(address, entry);
}

void cPasswordThrottle::Report(const std::string& address, sAddress& entry)
{
    if (entry.mRefused == 0)
        return;
    // A refusal can be counted after the address was last heard, when a held guess is checked or
    // its connection ends; the max then gives 0 s instead of a negative span.
    DEBUG_NOTIF_TRACE(
        "%s: %llu refused from %s in %lld s, answers delayed up to %lld s", mService, entry.mRefused, address.c_str(),
        static_cast<long long>((std::max(entry.mLastHeard, entry.mFirstRefused) - entry.mFirstRefused) / 1000),
        static_cast<long long>(DelayOf(address) / 1000));
    entry.mRefused = 0;
}
