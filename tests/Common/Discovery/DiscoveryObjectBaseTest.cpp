/*
 * Drives the unit identity enquiry against a scripted identification object and checks the
 * requests sent, the values stored and the way each enquiry ends. Most tests build a framework
 * scope, a peer or connection table and then the enquiry, whose constructor already sends the
 * search; PollAll delivers messages and PostTick moves the time-outs on, so tick counts are exact.
 * Two tables feed the parameterised tests: unit-type texts with the expected results, and failing,
 * silent or short answers with their attempts and reports. The other tests cover search retries,
 * answer layouts, the setters, remote units, forged replies and a running Syscall thread. Peers,
 * recorders and tables must exist before the enquiry, or its first search passes them by.
 */
#include "Common/Discovery/DiscoveryObjectBase.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/VNNetMessage.h"

#include "tests/Common/Discovery/BoxIdentificationPeer.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/SyscallFramework.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using vntest::cBoxIdentificationPeer;
using vntest::cFakeConnectionTable;
using vntest::cFrameworkScope;
using vntest::cRecordingEventLogger;
using vntest::cSendRecorder;
using vntest::sSeenMessage;
using tPeer = cBoxIdentificationPeer;
using tEnquiry = cDiscoveryObjectBase;
using vntest::cCountingDiscovery;

/// Ticks (each followed by delivering everything) until the enquiry ends or limit ticks pass;
/// returns the ticks used.
int TickUntilComplete(const cCountingDiscovery& enquiry, int limit)
{
    // Delivers what the constructor posted before any tick is counted, so an enquiry that needs no
    // time-out returns 0. The failure rows with a maxTicks of 0 depend on this.
    cFrameworkScope::PollAll();
    int ticks = 0;
    // The limit also ends the loop, so a return value equal to limit does not by itself mean
    // completion; callers check Completions() or the found flag as well.
    while (enquiry.Completions() == 0 && ticks < limit) {
        cFrameworkScope::PostTick();
        cFrameworkScope::PollAll();
        ++ticks;
    }
    return ticks;
}

// A ceiling that makes an enquiry which never ends fail its test instead of hanging it; the
// expected tick counts are checked separately.
constexpr int kManyTicks = 20000;

// ---------------------------------------------------------------------------------------------
// Whole enquiries: which requests a unit is asked, and what is made of its unit-type answer.

struct sEnquiryCase
{
    // Also becomes the test's name once its other characters are replaced, so labels must stay
    // distinct after that.
    const char* label;
    const char* unitTypeText;
    // The exact sequence expected, order included. A request the unit's firmware is not asked must
    // be left out, as 267 and 268 are for V1.02.
    std::vector<UWORD> requests;
    // A text that names no known type gives NUMBER_OF_VDX_UNIT_TYPES, and the five sizes below are
    // then all 0.
    nVDXUnitType::eVDXUnitType unitType;
    UBYTE inputs, mixes, localOutputs, micPres, playbackSlots;
    // One digit each: V1.41 gives 1, 4, 1 and V1.02 gives 1, 0, 2. A missing third digit is 0, as
    // in V2.3B, and without a whole version all three are 0.
    UBYTE major, minor, third;
    // A blank when the version has no letter; hasLetter tells that case apart.
    char letter;
    bool hasLetter;
    // The type text from the version's V to its end, not from the first V: "VDX-L-Unit V1.41 -
    // Rev. 78129" gives "V1.41 - Rev. 78129". An incomplete "V1." is still kept as text although
    // its digits stay 0.
    const char* versionText;
    // The peer answers 5. The M unit row expects 63, the value the enquiry holds when request 267
    // is not made.
    SLONG expansionModule;
    // From request 268, unlike the configured address of request 261; empty, like the MAC text,
    // when 268 is skipped.
    const char* actualIP;
    const char* mac;
    const char* versionReport; // what a type text without a whole version is reported as
};

// Boot status, 257, comes last in spite of its low number, which lets other tests take it as proof
// that the enquiry went all the way through. Must be defined above kEnquiryCases, which copies it
// during initialisation.
const std::vector<UWORD> kAllRequests = {256, 259, 261, 263, 265, 267, 268, 257};

// The version decides which requests are skipped: V1.02 leaves out 267 and 268, V1.13 only 268,
// and V1.41 neither. Rows without a whole version hold 0.0.0 yet still expect all eight requests,
// so low digits alone must not cause a skip.
const sEnquiryCase kEnquiryCases[] = {
    {"L unit 1.41", "VDX-L-Unit V1.41 - Rev. 78129", kAllRequests, nVDXUnitType::VDX_L_ORVEL, 64, 64, 12, 12, 3, 1, 4,
     1, ' ', false, "V1.41 - Rev. 78129", 5, "192.168.1.20", "00:11:22:33:44:55", nullptr},
    {"M unit 1.0 skips both",
     "VDX-M-Unit V1.02 - Rev. 1",
     {256, 259, 261, 263, 265, 257},
     nVDXUnitType::VDX_M_PEMBLE,
     32,
     32,
     12,
     12,
     2,
     1,
     0,
     2,
     ' ',
     false,
     "V1.02 - Rev. 1",
     63,
     "",
     "",
     nullptr},
    {"T unit 1.1 skips addresses",
     "VDX-T-Unit V1.13",
     {256, 259, 261, 263, 265, 267, 257},
     nVDXUnitType::VDX_T_TAVISH,
     16,
     16,
     8,
     8,
     2,
     1,
     1,
     3,
     ' ',
     false,
     "V1.13",
     5,
     "",
     "",
     nullptr},
    {"letter after minor", "VDX-L-Unit V2.3B - Rev. 9", kAllRequests, nVDXUnitType::VDX_L_ORVEL, 64, 64, 12, 12, 3, 2,
     3, 0, 'B', true, "V2.3B - Rev. 9", 5, "192.168.1.20", "00:11:22:33:44:55", nullptr},
    {"unknown type, version parsed", "Mystery Box V3.21", kAllRequests, nVDXUnitType::NUMBER_OF_VDX_UNIT_TYPES, 0, 0, 0,
     0, 0, 3, 2, 1, ' ', false, "V3.21", 5, "192.168.1.20", "00:11:22:33:44:55", nullptr},
    {"no version at all", "mystery box", kAllRequests, nVDXUnitType::NUMBER_OF_VDX_UNIT_TYPES, 0, 0, 0, 0, 0, 0, 0, 0,
     ' ', false, "", 5, "192.168.1.20", "00:11:22:33:44:55", "Unit type \"mystery box\" holds no version"},
    {"version cut short", "VDX-T-Unit V1.", kAllRequests, nVDXUnitType::VDX_T_TAVISH, 16, 16, 8, 8, 2, 0, 0, 0, ' ',
     false, "V1.", 5, "192.168.1.20", "00:11:22:33:44:55", "Unit type \"VDX-T-Unit V1\\.\" holds no whole version"},
    {"empty type text", "", kAllRequests, nVDXUnitType::NUMBER_OF_VDX_UNIT_TYPES, 0, 0, 0, 0, 0, 0, 0, 0, ' ', false,
     "", 5, "192.168.1.20", "00:11:22:33:44:55", "Unit type \"\" holds no version"},
};

class EnquiryCaseTest : public ::testing::TestWithParam<sEnquiryCase>
{
};

// Runs a whole enquiry without a single tick: every answer comes at once, so one PollAll must
// carry it from the search to the boot status.
TEST_P(EnquiryCaseTest, AsksInOrderAndStoresTheAnswers)
{
    const sEnquiryCase& c = GetParam();
    // Declared before the framework, so it is destroyed after the enquiry and the framework and
    // covers their whole life. Stays null for rows that expect no report.
    std::unique_ptr<vntest::cExpectErrorTraces> versionReport;
    if (c.versionReport)
        versionReport = std::make_unique<vntest::cExpectErrorTraces>(c.versionReport);
    cFrameworkScope framework(false);
    tPeer peer;
    peer.mUnitTypeText = c.unitTypeText;
    // Differs from the peer's default of 0, so the check below shows that the value really came
    // from the answer.
    peer.mBootStatus = 3;
    // Must precede the enquiry, whose constructor sends the search counted below.
    cSendRecorder sent;
    cCountingDiscovery enquiry("", tEnquiry::DEFAULT_MAX_NUMBER_OF_DISCOVERY_RETRIES);

    cFrameworkScope::PollAll();

    // The offline unit's object is found locally, by its bare name.
    EXPECT_EQ(sent.FindRequestsFor("Box Identification"), 1);
    EXPECT_EQ(enquiry.Completions(), 1);
    EXPECT_TRUE(enquiry.IsBoxIdentificationFound());
    EXPECT_EQ(enquiry.GetState(), tEnquiry::eComplete);
    // An empty host means this process, reached as connection 0.
    EXPECT_EQ(enquiry.GetUnitConnectionId(), 0);
    EXPECT_EQ(enquiry.GetIdentificationHandle(), peer.GetHandle());
    EXPECT_EQ(peer.RequestMethods(), c.requests);
    // The identity queries carry no data, and each must name the enquiry as its source or the
    // peer's answer would go elsewhere.
    for (const sSeenMessage& request : peer.Requests()) {
        EXPECT_EQ(request.source, enquiry.GetHandle());
        EXPECT_TRUE(request.payload.empty());
    }

    EXPECT_STREQ(enquiry.GetUnitTypeText(), c.unitTypeText);
    EXPECT_EQ(enquiry.GetUnitType(), c.unitType);
    EXPECT_EQ(enquiry.GetNumberOfInputs(), c.inputs);
    EXPECT_EQ(enquiry.GetNumberOfMixes(), c.mixes);
    EXPECT_EQ(enquiry.GetNumberOfLocalOutputs(), c.localOutputs);
    EXPECT_EQ(enquiry.GetNumberOfMicPres(), c.micPres);
    EXPECT_EQ(enquiry.GetNumberOfPlaybackSlots(), c.playbackSlots);
    EXPECT_EQ(enquiry.GetFirmwareMajor(), c.major);
    EXPECT_EQ(enquiry.GetFirmwareMinor(), c.minor);
    EXPECT_EQ(enquiry.GetFirmwareThirdDigit(), c.third);
    EXPECT_EQ(enquiry.GetFirmwareLetter(), c.letter);
    EXPECT_EQ(enquiry.HasFirmwareLetter(), c.hasLetter);
    EXPECT_STREQ(enquiry.GetVersionText(), c.versionText);
    EXPECT_EQ(enquiry.GetExpansionModuleType(), c.expansionModule);
    EXPECT_STREQ(enquiry.GetActualIPAddress(), c.actualIP);
    EXPECT_STREQ(enquiry.GetMACAddress(), c.mac);

    // The answers every unit gives.
    EXPECT_STREQ(enquiry.GetUnitName(), "Studio A");
    EXPECT_FALSE(enquiry.IsDHCPEnabled());
    EXPECT_STREQ(enquiry.GetIPAddress(), "192.168.1.20");
    EXPECT_STREQ(enquiry.GetSubnetMask(), "255.255.255.0");
    EXPECT_STREQ(enquiry.GetGateway(), "192.168.1.1");
    EXPECT_STREQ(enquiry.GetDNS1(), "8.8.8.8");
    EXPECT_STREQ(enquiry.GetDNS2(), "8.8.4.4");
    EXPECT_STREQ(enquiry.GetLPCVersion(), "Unknown");
    // The peer's bytes 1, 0, 1, 0, 0, 1. GetDIPSwitch counts from 1, hence i + 1.
    const bool switches[6] = {true, false, true, false, false, true};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(enquiry.GetDIPSwitch(i + 1), switches[i]) << "switch " << i + 1;
    EXPECT_EQ(enquiry.GetBootStatus(), 3);

    // Complete is final: a stray reply is only reported.
    cRecordingEventLogger log;
    // Comes from the right object on the right connection, so only the finished state can be the
    // reason to refuse it. Its payload of 9 would replace the boot status of 3 if it were taken as
    // an answer.
    cVNNetMessage stray;
    stray.SetConnectionId(0);
    stray.SetDestination(enquiry.GetHandle());
    stray.SetSource(peer.GetHandle());
    stray.SetMethod(M_REPLY_OK);
    stray.AppendDataBufferUBYTE(9);
    gRegistryRouter->PostLocalMessage(stray);
    cFrameworkScope::PollAll();
    EXPECT_TRUE(log.Contains("ACTION_ERROR"));
    EXPECT_EQ(enquiry.GetState(), tEnquiry::eComplete);
    EXPECT_EQ(enquiry.Completions(), 1);
    EXPECT_EQ(enquiry.GetBootStatus(), 3);
}

INSTANTIATE_TEST_SUITE_P(Units, EnquiryCaseTest, ::testing::ValuesIn(kEnquiryCases),
                         [](const ::testing::TestParamInfo<sEnquiryCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores here, so "L
                             // unit 1.41" becomes "L_unit_1_41".
                             std::string name = info.param.label;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// ---------------------------------------------------------------------------------------------
// Failures, silence and short answers

struct sFailureCase
{
    // Turned into the test's name in the same way as the labels of sEnquiryCase.
    const char* label;
    // Without a peer the row must use M_REG_FIND_OBJECT and expect nothing found, because the test
    // otherwise reads the request counts from a null peer.
    bool peerPresent;
    UBYTE maximumAttempts;
    UWORD method;                         // the method scripted below (0: none)
    std::vector<tPeer::sScripted> script; // its first answers
    // Passes on only the kind of the last scripted answer, not its length: a repeated eAnswerShort
    // would be cut to 0 bytes.
    bool always;                          // the last scripted answer repeats for ever
    bool expectFound;
    int expectedRequests;             // requests of method (finds when method is 4)
    // An upper bound. 0 means that the enquiry must end while messages are delivered, before the
    // first tick.
    int maxTicks;                     // the enquiry must end within this many
    std::vector<std::string> reports; // the error reports it causes (patterns)
};

// The length is read only for eAnswerShort, so 0 here has no effect.
const tPeer::sScripted kFail{tPeer::eAnswerFail, 0};
const tPeer::sScripted kSilent{tPeer::eSilent, 0};
// The peer cuts its right answer to length bytes and never lengthens it. Most rows stop one byte
// short of the layout, such as 16 of the name's 17 or 80 of the settings' 81.
tPeer::sScripted Short(UWORD length)
{
    return {tPeer::eAnswerShort, length};
}

// The reports of a request left unanswered past its limit, of one given up after its attempts and
// of an answer too short for its layout, in the enquiry's state (2 unit type .. 9 boot status).
std::string NoAnswer(int state)
{
    // The tab must follow the state number in the report, which keeps a longer number from
    // matching.
    return "No answer to the unit identity enquiry in state " + std::to_string(state) + "\t";
}
std::string GaveUp(int method, int attempts)
{
    // For example, GaveUp(257, 12) expects "Unit identity request 257 made 12 times without an
    // answer".
    return "Unit identity request " + std::to_string(method) + " made " + std::to_string(attempts) +
           " times without an answer";
}
std::string ShortAnswer(int bytes, int state)
{
    // The text is used as a pattern, so the literal brackets around the byte count are escaped.
    return "Short answer \\(" + std::to_string(bytes) + " bytes\\) to the unit identity enquiry in state " +
           std::to_string(state) + ", rejected";
}

// R is the pause in ticks between a failed search and the next one; T is how long a request or
// search may stay unanswered before it counts as failed.
const UWORD R = tEnquiry::kRetryTicks;
const UWORD T = tEnquiry::kReplyTimeoutTicks;

// Refusals are handled in two ways. A failed 256 or 268, or a short 256, 265, 267 or 268, is asked
// again at once and costs no ticks. A failed 259 or 261, or a short 259, 261, 263 or 257, is
// repeated only after the time-out, so those rows allow T ticks per attempt and also expect
// NoAnswer. Three failed searches take two pauses and a closing tick, 2 * R + 1.
const sFailureCase kFailureCases[] = {
    {"missing object three attempts", false, 3, M_REG_FIND_OBJECT, {}, false, false, 3, 2 * R + 1, {}},
    {"missing object one attempt", false, 1, M_REG_FIND_OBJECT, {}, false, false, 1, 1, {}},
    {"unit type always failed", true, 4, 256, {kFail}, true, false, 4, 0, {GaveUp(256, 4)}},
    {"unit type failed once", true, 4, 256, {kFail}, false, true, 2, 0, {}},
    {"unit name silent for ever", true, 3, 259, {kSilent}, true, false, 3, 3 * T, {NoAnswer(3), GaveUp(259, 3)}},
    {"unit name failed for ever", true, 3, 259, {kFail}, true, false, 3, 3 * T, {NoAnswer(3), GaveUp(259, 3)}},
    {"network settings failed once", true, 12, 261, {kFail}, false, true, 2, T, {NoAnswer(4)}},
    {"LPC version silent once", true, 12, 263, {kSilent}, false, true, 2, T, {NoAnswer(5)}},
    {"DIP switches silent for ever", true, 2, 265, {kSilent}, true, false, 2, 2 * T, {NoAnswer(6), GaveUp(265, 2)}},
    {"expansion module silent once", true, 12, 267, {kSilent}, false, true, 2, T, {NoAnswer(7)}},
    {"addresses failed for ever", true, 5, 268, {kFail}, true, false, 5, 0, {GaveUp(268, 5)}},
    {"boot status silent for ever", true, 12, 257, {kSilent}, true, false, 12, 12 * T, {NoAnswer(9), GaveUp(257, 12)}},
    // A short answer is refused as a failed one; the request is made again.
    {"short unit type (no NUL)", true, 12, 256, {Short(5)}, false, true, 2, 0, {ShortAnswer(5, 2)}},
    {"short unit name", true, 12, 259, {Short(16)}, false, true, 2, T, {ShortAnswer(16, 3), NoAnswer(3)}},
    {"short network settings", true, 12, 261, {Short(80)}, false, true, 2, T, {ShortAnswer(80, 4), NoAnswer(4)}},
    {"short LPC version", true, 12, 263, {Short(12)}, false, true, 2, T, {ShortAnswer(12, 5), NoAnswer(5)}},
    {"short DIP switches", true, 12, 265, {Short(3)}, false, true, 2, 0, {ShortAnswer(3, 6)}},
    {"empty expansion module", true, 12, 267, {Short(0)}, false, true, 2, 0, {ShortAnswer(0, 7)}},
    {"short addresses", true, 12, 268, {Short(33)}, false, true, 2, 0, {ShortAnswer(33, 8)}},
    {"empty boot status", true, 12, 257, {Short(0)}, false, true, 2, T, {ShortAnswer(0, 9), NoAnswer(9)}},
};

class EnquiryFailureTest : public ::testing::TestWithParam<sFailureCase>
{
};

// Each row must end exactly once, after the stated number of requests and with its reports,
// whether or not the unit was found.
TEST_P(EnquiryFailureTest, EndsOnceWithinItsAttempts)
{
    const sFailureCase& c = GetParam();
    // Set up before the framework so that they outlive it and the enquiry and see every report of
    // the run.
    std::vector<std::unique_ptr<vntest::cExpectErrorTraces>> reports;
    for (const std::string& report : c.reports)
        reports.push_back(std::make_unique<vntest::cExpectErrorTraces>(report));
    cFrameworkScope framework(false);
    std::unique_ptr<tPeer> peer;
    if (c.peerPresent) {
        peer = std::make_unique<tPeer>();
        if (!c.script.empty()) {
            // Scripted answers are used up one by one and then the peer answers normally, which is
            // how the "once" rows recover; AlwaysAnswer lets the enquiry run out of attempts.
            if (c.always)
                peer->AlwaysAnswer(c.method, c.script.back().mAnswer);
            else
                peer->Script(c.method, c.script);
        }
    }
    cSendRecorder sent;
    cCountingDiscovery enquiry("", c.maximumAttempts);

    const int ticks = TickUntilComplete(enquiry, kManyTicks);

    EXPECT_EQ(enquiry.Completions(), 1);
    EXPECT_LE(ticks, c.maxTicks);
    EXPECT_EQ(enquiry.GetState(), tEnquiry::eComplete);
    EXPECT_EQ(enquiry.IsBoxIdentificationFound(), c.expectFound);
    // Searches go to the router and not to the peer, so they are counted among the sent messages;
    // there is no peer in these rows.
    if (c.method == M_REG_FIND_OBJECT)
        EXPECT_EQ(sent.FindRequestsFor("Box Identification"), c.expectedRequests);
    else
        EXPECT_EQ(peer->CountRequests(c.method), c.expectedRequests);
    if (c.expectFound) {
        EXPECT_EQ(peer->RequestMethods().back(), 257) << "the enquiry went through to the boot status";
    }

    // Nothing further happens once it has ended.
    const auto sentByEnquiry = [&] {
        // The recorder holds other senders' messages too, such as the peer's replies, so only
        // those with the enquiry's handle count.
        int count = 0;
        for (const sSeenMessage& message : sent.Messages())
            count += message.source == enquiry.GetHandle();
        return count;
    };
    const int before = sentByEnquiry();
    // Three time-outs' worth of ticks, enough for a reply countdown left running to show up as
    // another request or a second completion.
    for (int i = 0; i < 3 * T; ++i) {
        cFrameworkScope::PostTick();
        cFrameworkScope::PollAll();
    }
    EXPECT_EQ(enquiry.Completions(), 1);
    EXPECT_EQ(sentByEnquiry(), before);
}

INSTANTIATE_TEST_SUITE_P(Replies, EnquiryFailureTest, ::testing::ValuesIn(kFailureCases),
                         [](const ::testing::TestParamInfo<sFailureCase>& info) {
                             std::string name = info.param.label;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// Pins the pause to the exact tick: R - 1 ticks bring no new search, and the next one does.
TEST(EnquiryTest, FailedSearchIsRepeatedEveryRetryPeriod)
{
    cFrameworkScope framework(false);
    cSendRecorder sent;
    cCountingDiscovery enquiry("", 3);
    cFrameworkScope::PollAll();
    EXPECT_EQ(enquiry.GetState(), tEnquiry::eWaitingToSearchAgain);
    EXPECT_TRUE(enquiry.TickIsDue()) << "the pause before the next search runs on ticks";
    for (int i = 0; i < R - 1; ++i) {
        cFrameworkScope::PostTick();
        cFrameworkScope::PollAll();
    }
    EXPECT_EQ(sent.FindRequestsFor("Box Identification"), 1);
    cFrameworkScope::PostTick();
    cFrameworkScope::PollAll();
    EXPECT_EQ(sent.FindRequestsFor("Box Identification"), 2);
    // The first search counts as an attempt, so one of the three remains.
    EXPECT_EQ(enquiry.GetAttemptCount(), 2);

    // The object appears before the third attempt: the enquiry then succeeds.
    tPeer peer;
    // R is both the expected count and the limit, so this would also hold if the enquiry were
    // still running; the found flag on the next line settles it.
    EXPECT_EQ(TickUntilComplete(enquiry, R), R);
    EXPECT_TRUE(enquiry.IsBoxIdentificationFound());
    EXPECT_EQ(peer.RequestMethods(), kAllRequests);
    // Complete: nothing counts down any more, and the enquiry asks for no tick.
    EXPECT_FALSE(enquiry.TickIsDue());
    cFrameworkScope::PostTick();
    cFrameworkScope::PollAll();
    EXPECT_FALSE(enquiry.TakeTickDue()) << "at rest";
}

// The remote search is never answered (a unit that does not respond): it is given up like a
// missing object, after the attempts.
TEST(EnquiryTest, UnansweredRemoteSearchEndsAfterItsAttempts)
{
    // Matches once for each search that times out, so two are expected at the end.
    vntest::cExpectErrorTraces unanswered("No answer to the search for \"unit1/Box Identification\"");
    cFrameworkScope framework(false);
    cFakeConnectionTable table;
    table.AddHost("unit1", 5);
    // Searches are held instead of answered, so the enquiry can move on only by its time-out.
    table.SetAnswerFindsAtOnce(false);
    cCountingDiscovery enquiry("unit1", 2);
    EXPECT_TRUE(enquiry.TickIsDue()) << "the answer's time-out runs on ticks";

    const int ticks = TickUntilComplete(enquiry, kManyTicks);
    EXPECT_FALSE(enquiry.TickIsDue());

    EXPECT_EQ(enquiry.Completions(), 1);
    EXPECT_FALSE(enquiry.IsBoxIdentificationFound());
    EXPECT_EQ(table.HeldFindCount(), 2);
    // T for the first search, R for the pause, T for the second search and one closing tick.
    EXPECT_EQ(ticks, 2 * T + R + 1);
    EXPECT_EQ(unanswered.Seen(), 2);
}

// ---------------------------------------------------------------------------------------------
// Answer layouts

TEST(EnquiryTest, NetworkTextsLoseTheirBlanksAndKeepFifteenCharacters)
{
    cFrameworkScope framework(false);
    tPeer peer;
    // The flag is 2 and not 1: any value but 0 is to count as DHCP enabled. The third text is
    // empty, a field of 16 blanks, and the fourth brings a blank of its own.
    peer.mNetworkBlock = tPeer::NetworkBlock(2, {"10.0.0.7", "123.123.123.123", "", "1.1.1.1 ", "9.9.9.9"});
    // The 16th byte of a field is no part of its text.
    peer.mNetworkBlock[1 + 16 * 3 + 15] = 'X';
    // Byte 32 of the block, the last of the subnet mask's field. The mask already fills 15
    // characters, so reading one too many would give "123.123.123.1237".
    peer.mNetworkBlock[1 + 16 * 1 + 15] = '7';
    cCountingDiscovery enquiry("", 12);
    cFrameworkScope::PollAll();

    ASSERT_EQ(enquiry.Completions(), 1);
    EXPECT_TRUE(enquiry.IsDHCPEnabled());
    EXPECT_STREQ(enquiry.GetIPAddress(), "10.0.0.7");
    EXPECT_STREQ(enquiry.GetSubnetMask(), "123.123.123.123");
    EXPECT_STREQ(enquiry.GetGateway(), "");
    EXPECT_STREQ(enquiry.GetDNS1(), "1.1.1.1");
    EXPECT_STREQ(enquiry.GetDNS2(), "9.9.9.9");
}

struct sSwitchCase
{
    // Sent as it stands; its length selects the layout.
    std::vector<UBYTE> answer;
    // For answers of fewer than six bytes, switches 5 and 6 stay at their initial false.
    bool expected[6];
    bool reportsBadValue;
};

// Besides the two layouts, checks that a byte of 2 is read as true but reported as a bad boolean.
TEST(EnquiryTest, DIPSwitchAnswersOfFourOrSixBytes)
{
    const sSwitchCase cases[] = {
        {{1, 1, 0, 1}, {true, true, false, true, false, false}, false},
        {{0, 1, 0, 0, 1, 1}, {false, true, false, false, true, true}, false},
        {{0, 0, 0, 0, 2, 0}, {false, false, false, false, true, false}, true},
        // Five bytes: not the six-switch layout, so switches 5 and 6 keep their values.
        {{1, 0, 0, 0, 1}, {true, false, false, false, false, false}, false},
    };
    for (const sSwitchCase& c : cases) {
        // A new framework, log and peer for each case, so neither switch values nor a report can
        // carry over to the next.
        cFrameworkScope framework(false);
        cRecordingEventLogger log;
        tPeer peer;
        peer.mDIPSwitches = c.answer;
        cCountingDiscovery enquiry("", 12);
        cFrameworkScope::PollAll();
        ASSERT_EQ(enquiry.Completions(), 1);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(enquiry.GetDIPSwitch(i + 1), c.expected[i]) << "switch " << i + 1 << " of " << c.answer.size();
        EXPECT_EQ(log.Contains("Bad conversion to boolean for UBYTE with value 0x2"), c.reportsBadValue);
    }
}

TEST(EnquiryTest, AddressTextsStayInsideTheirFields)
{
    cFrameworkScope framework(false);
    tPeer peer;
    // Both fields full, without a terminator: each text ends at its own field.
    peer.mIPAndMAC = std::vector<UBYTE>(34, 'A');
    // The peer itself cuts this to 16 characters and the version below to 12, each followed by a
    // NUL. The enquiry must therefore keep those texts in full, whereas the unterminated fields
    // above lose their last byte: 15 of 16 and 17 of 18.
    peer.mUnitName = "ABCDEFGHIJKLMNOPQRS";
    peer.mLPCVersion = "LPC-0123456789";
    cCountingDiscovery enquiry("", 12);
    cFrameworkScope::PollAll();
    ASSERT_EQ(enquiry.Completions(), 1);
    EXPECT_EQ(std::string(enquiry.GetActualIPAddress()), std::string(15, 'A'));
    EXPECT_EQ(std::string(enquiry.GetMACAddress()), std::string(17, 'A'));
    EXPECT_STREQ(enquiry.GetUnitName(), "ABCDEFGHIJKLMNOP");
    EXPECT_STREQ(enquiry.GetLPCVersion(), "LPC-01234567");
}

// ---------------------------------------------------------------------------------------------
// Requests that change the unit

TEST(EnquiryTest, SettersSendTheirLayoutsToTheFoundObject)
{
    cFrameworkScope framework(false);
    tPeer peer;
    cCountingDiscovery enquiry("", 12);
    cFrameworkScope::PollAll();
    ASSERT_TRUE(enquiry.IsBoxIdentificationFound());
    // Requests of the enquiry itself; the setters' four messages follow from this index on.
    const size_t before = peer.Requests().size();

    EXPECT_TRUE(enquiry.SetUnitName("A rather long unit name"));
    EXPECT_TRUE(enquiry.SetNetworkSettings(true, "10.1.2.3", "255.0.0.0", "10.0.0.1", "123.123.123.123", ""));
    EXPECT_TRUE(enquiry.RequestSyncFS());
    EXPECT_TRUE(enquiry.RequestReboot());
    cFrameworkScope::PollAll();

    const std::vector<sSeenMessage> requests = peer.Requests();
    ASSERT_EQ(requests.size(), before + 4);
    const sSeenMessage& name = requests[before];
    EXPECT_EQ(name.method, 260);
    std::vector<UBYTE> expectedName(17, 0);
    // The name is cut to 16 characters and the 17th byte stays 0, so the payload has a fixed
    // length of 17.
    std::memcpy(expectedName.data(), "A rather long un", 16);
    EXPECT_EQ(name.payload, expectedName);
    // The peer sends no answer to the set requests, so the new name can only come from the setter,
    // which stores the same cut text that it sends.
    EXPECT_STREQ(enquiry.GetUnitName(), "A rather long un");

    const sSeenMessage& settings = requests[before + 1];
    EXPECT_EQ(settings.method, 262);
    // 81 bytes: the flag and five fields of 16, the empty DNS text being all blanks.
    EXPECT_EQ(settings.payload, tPeer::NetworkBlock(1, {"10.1.2.3", "255.0.0.0", "10.0.0.1", "123.123.123.123", ""}));
    EXPECT_TRUE(enquiry.IsDHCPEnabled());
    EXPECT_STREQ(enquiry.GetIPAddress(), "10.1.2.3");
    EXPECT_STREQ(enquiry.GetDNS1(), "123.123.123.123");
    EXPECT_STREQ(enquiry.GetDNS2(), "");

    EXPECT_EQ(requests[before + 2].method, 264);
    EXPECT_TRUE(requests[before + 2].payload.empty());
    EXPECT_EQ(requests[before + 3].method, 266);
    EXPECT_TRUE(requests[before + 3].payload.empty());
    for (size_t i = before; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].source, enquiry.GetHandle());
        EXPECT_EQ(requests[i].connectionId, 0);
    }
    // The setters wait for no reply and must not start the enquiry again.
    EXPECT_EQ(enquiry.GetState(), tEnquiry::eComplete);
}

TEST(EnquiryTest, SettersRefuseBeforeTheObjectIsFound)
{
    cFrameworkScope framework(false);
    cRecordingEventLogger log;
    cSendRecorder sent(true); // the search stays unanswered
    cCountingDiscovery enquiry("", 12);
    // Drops the constructor's search, so that anything recorded from here on was sent by a setter.
    sent.Clear();
    EXPECT_FALSE(enquiry.SetUnitName("New"));
    EXPECT_FALSE(enquiry.SetNetworkSettings(false, "1.2.3.4", "", "", "", ""));
    EXPECT_FALSE(enquiry.RequestSyncFS());
    EXPECT_FALSE(enquiry.RequestReboot());
    EXPECT_TRUE(sent.Messages().empty());
    // A refused name must not be stored either, or the enquiry would show a name the unit never
    // received.
    EXPECT_STREQ(enquiry.GetUnitName(), "");
    EXPECT_TRUE(log.Contains("has not been found"));
}

// ---------------------------------------------------------------------------------------------
// A unit reached over a connection: every request goes to that connection and the found handle.

TEST(EnquiryTest, RemoteUnitIsAskedOverItsConnection)
{
    cFrameworkScope framework(false);
    cFakeConnectionTable table;
    table.AddHost("unit1", 5);
    table.AddRemoteObject("unit1", "Box Identification", 77);
    // Named differently from the object searched for, so the search yields handle 77 from the
    // table and not this peer's local handle.
    tPeer unit("Unit Side Box Identification"); // stands for the object at handle 77 on unit1
    cSendRecorder sent;
    cCountingDiscovery enquiry("unit1", 12);

    // Relay: what is sent over connection 5 arrives at the peer, and its answers come back on 5.
    size_t relayed = 0;
    // A request and its answer are relayed in separate rounds, so eight requests stay well below
    // 100; the cap stops a stalled exchange. The index relayed lives outside the loop because the
    // table's list keeps growing and each message must be passed on once.
    for (int round = 0; round < 100 && enquiry.Completions() == 0; ++round) {
        cFrameworkScope::PollAll();
        const std::vector<sSeenMessage> over = table.Sent();
        for (; relayed < over.size(); ++relayed) {
            const sSeenMessage& m = over[relayed];
            ASSERT_EQ(m.connectionId, 5);
            cVNNetMessage arriving;
            arriving.SetConnectionId(5);
            // Handle 77 on unit1 is the peer's handle here, both ways.
            arriving.SetSource(m.source == unit.GetHandle() ? 77 : m.source);
            // Requests for 77 reach the peer, while answers keep the enquiry's own handle. The
            // source is translated the other way, since the enquiry ignores a reply that does not
            // come from 77.
            arriving.SetDestination(m.destination == 77 ? unit.GetHandle() : m.destination);
            arriving.SetMethod(m.method);
            if (!m.payload.empty())
                arriving.AppendDataBufferUBYTES(m.payload.data(), UWORD(m.payload.size()));
            gRegistryRouter->PostLocalMessage(arriving);
        }
    }

    EXPECT_EQ(sent.FindRequestsFor("unit1/Box Identification"), 1);
    ASSERT_EQ(enquiry.Completions(), 1);
    EXPECT_TRUE(enquiry.IsBoxIdentificationFound());
    EXPECT_EQ(enquiry.GetUnitConnectionId(), 5);
    EXPECT_EQ(enquiry.GetIdentificationHandle(), 77);
    EXPECT_STREQ(enquiry.GetHostPrefix(), "unit1/");
    EXPECT_EQ(unit.RequestMethods(), kAllRequests);
    for (const sSeenMessage& m : table.Sent()) {
        // The table also holds the peer's answers, which are addressed to the enquiry and not to
        // 77.
        if (m.source == enquiry.GetHandle()) {
            EXPECT_EQ(m.destination, 77);
        }
    }
}

// A reply counts only from whom the enquiry asked: the search from a router (this process's,
// or the unit's over the unit's connection), each request from the object the search found.
// Before, any connection's reply to the search made the enquiry ask that connection for the
// identity, and any object's reply was taken as the unit's answer.
TEST(EnquiryTest, RepliesFromAnyoneButWhomItAskedAreIgnored)
{
    vntest::cExpectErrorTraces ignored(
        "Answer to the unit identity enquiry in state \\d from connection \\d+, object \\d+ ignored: not whom it asked",
        4);
    cFrameworkScope framework(false);
    cFakeConnectionTable table;
    table.AddHost("unit1", 5);
    table.AddHost("other", 6);
    table.AddRemoteObject("unit1", "Box Identification", 77);
    // Keeps the real search result back, so the forged replies arrive while the enquiry is still
    // searching.
    table.SetAnswerFindsAtOnce(false);
    cCountingDiscovery enquiry("unit1", 12);
    cFrameworkScope::PollAll();
    ASSERT_EQ(table.HeldFindCount(), 1);

    // Posts a success reply with a chosen sender and delivers it at once, so the state can be
    // checked right after each call.
    const auto reply = [&](UWORD connectionId, UWORD source, const std::vector<UBYTE>& payload) {
        cVNNetMessage message;
        message.SetConnectionId(connectionId);
        message.SetSource(source);
        message.SetDestination(enquiry.GetHandle());
        message.SetMethod(M_REPLY_OK);
        message.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
        gRegistryRouter->PostLocalMessage(message);
        cFrameworkScope::PollAll();
    };
    // A found handle as two bytes, high byte first: 0 * 256 + 99. Were it accepted, the enquiry
    // would question object 99.
    const std::vector<UBYTE> handle99 = {0, 99};
    reply(6, 0, handle99);  // another host's router
    reply(5, 12, handle99); // an object on the unit, not its router
    EXPECT_EQ(enquiry.GetState(), tEnquiry::eFindingIdentification);
    EXPECT_FALSE(enquiry.IsBoxIdentificationFound());

    ASSERT_EQ(table.AnswerHeldFinds(), 1);
    cFrameworkScope::PollAll();
    // Nothing answers for handle 77 here, so the enquiry stays in this state until a reply is
    // forged.
    ASSERT_EQ(enquiry.GetState(), tEnquiry::eAwaitingUnitType);
    EXPECT_EQ(enquiry.GetUnitConnectionId(), 5);
    EXPECT_EQ(enquiry.GetIdentificationHandle(), 77);

    const std::string forged = "VDX-S-Unit V9.9 - Rev. 1";
    // Includes the closing NUL, without which the answer would be refused as too short whoever
    // sent it.
    const std::vector<UBYTE> unitType(forged.c_str(), forged.c_str() + forged.size() + 1);
    reply(6, 77, unitType); // the found handle on another connection
    reply(5, 78, unitType); // another object on the unit's connection
    EXPECT_EQ(enquiry.GetState(), tEnquiry::eAwaitingUnitType);
    EXPECT_STREQ(enquiry.GetUnitTypeText(), "");
    // Two replies refused during the search and two while awaiting the unit type.
    EXPECT_EQ(ignored.Seen(), 4);

    // The same bytes as the two refused before, which shows that the sender alone made the
    // difference.
    reply(5, 77, unitType); // the identification object itself
    EXPECT_EQ(enquiry.GetState(), tEnquiry::eAwaitingUnitName);
    EXPECT_STREQ(enquiry.GetUnitTypeText(), forged.c_str());
}

TEST(EnquiryTest, HostPrefixKeepsSixteenCharacters)
{
    cFrameworkScope framework(false);
    cSendRecorder sent(true);
    cCountingDiscovery enquiry("a-very-long-unit-host-name", 12);
    // The first 16 characters of the host, "a-very-long-unit", and then the slash that separates
    // it from the object's name.
    EXPECT_STREQ(enquiry.GetHostPrefix(), "a-very-long-unit/");
    // Counted without polling, as the constructor sends the search itself.
    EXPECT_EQ(sent.FindRequestsFor("a-very-long-unit/Box Identification"), 1);
}

// ---------------------------------------------------------------------------------------------
// With the Syscall thread and real ticks (ThreadSanitizer pass)

TEST(EnquiryThreadTest, EnquiryRunsOnTheSyscallThreadAndSettersComeFromAnother)
{
    vntest::cRunningFramework framework;
    auto peer = MakeNetObject<tPeer>();
    auto enquiry = MakeNetObject<cCountingDiscovery>("", UBYTE(12));
    // The count is atomic, so once 1 is read here, whatever the Syscall thread wrote before
    // raising it is visible to this thread as well.
    ASSERT_TRUE(vntest::WaitUntil([&] { return enquiry->Completions() == 1; }));
    EXPECT_TRUE(enquiry->IsBoxIdentificationFound());
    EXPECT_EQ(enquiry->GetUnitType(), nVDXUnitType::VDX_L_ORVEL);
    EXPECT_STREQ(enquiry->GetUnitName(), "Studio A");

    EXPECT_TRUE(enquiry->SetUnitName("Studio B"));
    EXPECT_TRUE(enquiry->RequestReboot());
    // The reboot request is sent after the name, so when 266 has arrived the count of 260 can be
    // checked without waiting.
    EXPECT_TRUE(vntest::WaitUntil([&] { return peer->CountRequests(266) == 1; }));
    EXPECT_EQ(peer->CountRequests(260), 1);
    // Both objects go while the framework still runs, the enquiry first, since it is the one that
    // talks to the peer.
    enquiry.reset();
    peer.reset();
}

TEST(EnquiryThreadTest, MissingObjectEndsOnRealTicks)
{
    vntest::cRunningFramework framework;
    // A single attempt, so no retry pause has to pass in real time.
    auto enquiry = MakeNetObject<cCountingDiscovery>("", UBYTE(1));
    ASSERT_TRUE(vntest::WaitUntil([&] { return enquiry->Completions() == 1; }));
    EXPECT_FALSE(enquiry->IsBoxIdentificationFound());
    enquiry.reset();
}

} // namespace
