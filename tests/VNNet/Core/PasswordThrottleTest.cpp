// The throttle of wrong passwords on its own, with a hand-turned clock and made-up peer addresses:
// the wait that doubles up to its cap, guesses held and dropped, what a connection's end takes
// away, the table's bound under a flood from ever new addresses, forgetting, and one log line per
// address with its count. (Through the unit's port in the uploader's and the custom-controller
// login's tests.)
#include "VNNet/Core/PasswordThrottle.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace PasswordThrottleTest {
namespace {

using tGuess = cPasswordThrottle::sGuess;

/// A service whose right password is "right", on connections 1 to n at addresses the test
/// assigns, with its answers and the throttle's clock in the test's hands.
struct sService
{
    explicit sService(sPasswordThrottleLimits limits = sPasswordThrottleLimits())
        : throttle(
              "Test service", [this](const tGuess& g) { return Check(g); },
              [this](const tGuess& g) {
                  refused.push_back({now, g.mConnectionId});
              },
              limits, [this] { return now; }, [this](UWORD connection) { return addressOf[connection]; })
    {
    }

    bool Check(const tGuess& guess)
    {
        ++checked;
        const bool right = guess.mFields.value(0) == "right";
        if (right)
            accepted.push_back({now, guess.mConnectionId});
        return right;
    }
    void Guess(UWORD connection, const char* password)
    {
        tGuess guess;
        guess.mConnectionId = connection;
        guess.mFields = {QByteArray(password)};
        throttle.Submit(guess);
    }
    /// Turns the clock on in ticks of 20 ms up to ms, polling as the owner's tick does.
    void RunTo(qint64 ms)
    {
        while (now < ms) {
            now = std::min(now + 20, ms);
            throttle.Poll();
        }
    }

    qint64 now = 0;
    std::map<UWORD, std::string> addressOf;
    int checked = 0;
    std::vector<std::pair<qint64, UWORD>> refused;
    std::vector<std::pair<qint64, UWORD>> accepted;
    cPasswordThrottle throttle; // last: its callbacks use the members above
};

int LinesWith(const vntest::cRecordingEventLogger& log, const QString& fragment)
{
    int lines = 0;
    for (const auto& report : log.Reports())
        lines += report.text.contains(fragment);
    return lines;
}

// Each wrong password of an address waits twice as long as the one before, up to the cap;
// whichever connection it comes on; a right one after the answer is taken at once.
TEST(PasswordThrottle, TheWaitDoublesPerAddressUpToItsCap)
{
    sService service;
    service.addressOf = {{1, "10.0.0.1"}, {2, "10.0.0.1"}, {3, "10.0.0.2"}};
    const qint64 expected[] = {1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000};
    for (size_t i = 0; i < std::size(expected); ++i) {
        const qint64 sent = service.now;
        service.Guess(UWORD(1 + i % 2), "wrong");
        ASSERT_TRUE(service.throttle.HasWork());
        service.RunTo(sent + 120000);
        ASSERT_EQ(service.refused.size(), i + 1);
        EXPECT_EQ(service.refused.back().first - sent, expected[i]) << "guess " << i;
        EXPECT_FALSE(service.throttle.HasWork());
    }
    // Another address starts at the first wait.
    service.Guess(3, "wrong");
    service.RunTo(service.now + 1000);
    EXPECT_EQ(service.refused.back().second, 3);
    // The right password once the last answer came: at once.
    service.Guess(2, "right");
    EXPECT_EQ(service.accepted.size(), 1u);
    EXPECT_EQ(service.accepted.back().first, service.now);
}

// Guesses that do not wait for their answers are held (a few) and checked in turn, each after
// the wait its predecessor earned; the rest are dropped unchecked. A right password among the
// held ones waits its turn too. What waits for a connection goes with it.
TEST(PasswordThrottle, GuessesInAHurryAreHeldOrDroppedAndGoWithTheirConnection)
{
    vntest::cRecordingEventLogger log;
    {
        sService service;
        service.addressOf = {{1, "10.0.0.1"}, {2, "10.0.0.1"}};
        for (int i = 0; i < 10; ++i)
            service.Guess(1, "wrong");
        service.Guess(2, "right"); // dropped: the address holds its limit already
        EXPECT_EQ(service.checked, 1);
        service.RunTo(1000);
        ASSERT_EQ(service.refused.size(), 1u);
        EXPECT_EQ(service.checked, 2); // the first held guess, at the first answer
        service.RunTo(3000);
        EXPECT_EQ(service.refused.size(), 2u);
        EXPECT_EQ(service.checked, 3);
        // The connection goes: its two held guesses and its waiting answer with it.
        service.throttle.ConnectionEnded(1);
        EXPECT_FALSE(service.throttle.HasWork());
        service.RunTo(10000);
        EXPECT_EQ(service.refused.size(), 2u);
        EXPECT_TRUE(service.accepted.empty());
        EXPECT_FALSE(log.Contains("10.0.0.1")) << "logged before the address was done";
    }
    // Every guess of the address refused, counted once in one line.
    EXPECT_EQ(LinesWith(log, "10.0.0.1"), 1);
    EXPECT_TRUE(log.Contains("Test service: 11 refused from 10.0.0.1 in 0 s"))
        << log.Reports().back().text.toStdString();
}

// Ever new addresses (as a flood with forged or many sources brings) never grow the table past
// its limit; each address let go of is logged once, with its count.
TEST(PasswordThrottle, AFloodFromEverNewAddressesKeepsTheTableAtItsLimit)
{
    vntest::cRecordingEventLogger log;
    constexpr int kAddresses = 20000;
    size_t largest = 0;
    {
        sService service;
        for (int i = 0; i < kAddresses; ++i) {
            const UWORD connection = UWORD(1 + i % 100);
            service.addressOf[connection] = "10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256);
            service.Guess(connection, "wrong");
            service.Guess(connection, "wrong"); // held
            largest = std::max(largest, service.throttle.AddressCount());
            if (i % 50 == 0)
                service.RunTo(service.now + 20);
        }
        EXPECT_EQ(largest, service.throttle.Limits().mMaxAddresses);
        EXPECT_EQ(LinesWith(log, "Test service: 2 refused from 10.1."),
                  kAddresses - int(service.throttle.Limits().mMaxAddresses));
    }
    EXPECT_EQ(LinesWith(log, "Test service: 2 refused from 10.1."), kAddresses);
}

// An address quiet for the forget period is logged and forgotten: it starts again at the first
// wait. One that keeps going is logged every hour, each line with the count since the last.
TEST(PasswordThrottle, QuietAddressesAreForgottenBusyOnesLoggedHourly)
{
    vntest::cRecordingEventLogger log;
    sService service;
    service.addressOf = {{1, "10.0.0.1"}, {2, "10.0.0.2"}};
    const sPasswordThrottleLimits& limits = service.throttle.Limits();
    service.Guess(1, "wrong");
    service.Guess(1, "wrong");
    service.RunTo(3000);
    EXPECT_EQ(service.throttle.DelayOf("10.0.0.1"), 2000);
    service.RunTo(3000 + limits.mForgetAfterMs + 1000);
    EXPECT_EQ(service.throttle.AddressCount(), 0u);
    EXPECT_EQ(LinesWith(log, "refused from 10.0.0.1"), 1);
    EXPECT_TRUE(log.Contains("Test service: 2 refused from 10.0.0.1"));
    const qint64 sent = service.now;
    service.Guess(1, "wrong");
    service.RunTo(sent + 1000);
    EXPECT_EQ(service.refused.back().first - sent, 1000);

    // A guess a minute for two hours and more.
    const qint64 start = service.now;
    while (service.now < start + 2 * limits.mReportEveryMs + 60000) {
        service.Guess(2, "wrong");
        service.RunTo(service.now + 60000);
    }
    EXPECT_EQ(LinesWith(log, "refused from 10.0.0.2"), 2);
}

} // namespace
} // namespace PasswordThrottleTest
