#include "UnitFirmware/Core/Audio/Blocks/CompressorIntermediate.h"

#include "AES-Standards/Convert.h"
#include "UnitFirmware/Core/Audio/Blocks/Compressor.h"
#include "UnitFirmware/Core/Audio/Blocks/SideChainPEQ.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/UnitFirmware/Core/Audio/Blocks/CompressorTestSupport.h"
#include "tests/UnitFirmware/Core/Audio/Blocks/IntermediateBench.h"
#include "tests/UnitFirmware/Core/Audio/Blocks/SideChainTestSupport.h"

namespace CompressorIntermediateTest {
namespace {

using vntest::cCompressorBench;
using vntest::cRecordingNetObject;
using vntest::cSendRecorder;
using vntest::cTraceCapture;
using vntest::sLinkCommand;
using vntest::tBytes;
using vntest::Word;

/// The compressor's settings in link order, from the link table: model, threshold, knee, ratio,
/// attack, release, makeup, enable, then 0x1009 to 0x1022.
std::vector<UWORD> LinkedSettings()
{
    // Gives 34 methods: these eight and the 26 from 0x1009 to 0x1022. The makeup range, 0x1005, is
    // left out because LinkTable adds it with different flags.
    std::vector<UWORD> methods = {0x1008, 0x1000, 0x1001, 0x1002, 0x1003, 0x1004, 0x1006, 0x1007};
    for (UWORD method = 0x1009; method <= 0x1022; ++method)
        methods.push_back(method);
    return methods;
}

/// The link commands of the five steps, written out from the table.
std::vector<sLinkCommand> LinkTable(const cNetObject* own, const cNetObject* left, const cNetObject* right)
{
    // Without a right compressor the two steps that lead to it drop out. A pair gives 34 + 35 + 3
    // + 15 + 3 = 90 commands, a mono channel 35 + 15 + 3 = 53. The order matters, since the tests
    // compare the whole list in sequence.
    std::vector<sLinkCommand> commands;
    if (right)
        for (UWORD method : LinkedSettings())
            commands.push_back({own, method, right, false, false});
    for (UWORD method : LinkedSettings()) {
        // The makeup range comes straight after the release and has its last flag false, unlike
        // the settings around it: it runs from the compressor to the intermediate and not back.
        commands.push_back({left, method, own, true, true});
        if (method == 0x1004)
            commands.push_back({left, 0x1005, own, true, false});
    }
    // The right compressor gets the key filter as whole records, the two bands and then the
    // settings. The single key-filter settings below are linked to the left compressor alone, so
    // that one side computes and the other takes over the result.
    if (right)
        for (UWORD method : {0x1027, 0x1028, 0x1026})
            commands.push_back({own, method, right, false, false});
    for (UWORD method : {0x1023, 0x1024, 0x1025})
        commands.push_back({own, method, left, false, false});
    // The two bands' methods alternate, so adding band to the first method picks the band: 0x1029
    // is band 0's gain and 0x102A band 1's. All six settings of band 0 are linked before those of
    // band 1.
    for (UWORD band = 0; band < 2; ++band)
        for (UWORD first : {0x1029, 0x102B, 0x102D, 0x102F, 0x1031, 0x1033})
            commands.push_back({own, UWORD(first + band), left, false, false});
    commands.push_back({left, 0x1027, own, false, false});
    commands.push_back({left, 0x1028, own, false, false});
    commands.push_back({left, 0x1026, own, true, false});
    return commands;
}

/// Input channels 5 and 6 (indexes 4 and 5) as a stereo pair behind one intermediate.
class CompressorPairBench : public cCompressorBench
{
protected:
    // Each input has 128 words, with band 0 of its key filter at word 64: address 576 for index 4
    // and 704 for index 5.
    static constexpr UWORD kLeftBand0 = 4 * 128 + 64;
    static constexpr UWORD kRightBand0 = 5 * 128 + 64;

    void TearDown() override
    {
        // The intermediate is linked to the compressors the base bench holds, so it goes before
        // that bench is taken down.
        mIntermediate.reset();
        cCompressorBench::TearDown();
    }
    void MakePair()
    {
        // Index 4 becomes the left compressor, which Comp() returns; index 5 goes to the front of
        // mExtra, where Right() looks for it. Right() therefore needs MakePair() first.
        Make(4);
        mExtra.push_back(MakeInput(5));
    }
    void MakeIntermediate(bool stereo)
    {
        // Names count channels from one, so index 4 is channel 5.
        const std::string own = nCompressorNames::InputIntermediate(5);
        mIntermediate =
            MakeNetObject<cCompressorIntermediate>(own.c_str(), Comp().GetName(), stereo ? Right().GetName() : "");
        // The links travel as messages, so they and the values they bring are in place only after
        // this delivery.
        Deliver();
    }
    cCompressor& Right() { return *mExtra.at(0)->GetCompressor(); }
    /// A client linked both ways with the intermediate's parameter, as an editor driver is.
    void Link(const cNetObject& client, UWORD method)
    {
        QueueParameterLink(mIntermediate->GetName(), method, client.GetName(), method, false, true);
        Deliver();
    }

    tNetObjectPtr<cCompressorIntermediate> mIntermediate;
};

TEST_F(CompressorPairBench, StereoPairMakesNinetyLinksInTableOrder)
{
    MakePair();
    // Recording starts after the pair exists, so that messages from building the compressors stay
    // out of the comparison.
    cSendRecorder recorder;
    MakeIntermediate(true);
    const auto commands = LinkTable(mIntermediate.get(), &Comp(), &Right());
    EXPECT_EQ(commands.size(), 90u);
    EXPECT_EQ(vntest::MadeLinks(recorder.Messages()), vntest::Expected(commands));
}

TEST_F(CompressorPairBench, MonoChannelMakesFiftyThreeLinksAndReachesOnlyItsCompressor)
{
    MakePair();
    cSendRecorder recorder;
    MakeIntermediate(false);
    const auto commands = LinkTable(mIntermediate.get(), &Comp(), nullptr);
    EXPECT_EQ(commands.size(), 53u);
    EXPECT_EQ(vntest::MadeLinks(recorder.Messages()), vntest::Expected(commands));
    // Gains are in steps of 1/256 dB, so -2560 is -10 dB, sent as the code 0x7600. The right
    // compressor keeps its initial -1536, which is -6 dB.
    Send(*mIntermediate, 0x1000, Word(GainToUWORD(-2560)), mEditor);
    EXPECT_EQ(Comp().GetThreshold(), -2560);
    EXPECT_EQ(Right().GetThreshold(), -1536);
}

TEST_F(CompressorPairBench, ClientChangesReachBothCompressorsWithoutEcho)
{
    MakePair();
    // The left compressor's values before linking reach the intermediate and the right one.
    Send(Comp(), 0x102B, Word(FreqToUWORD(80.0)), mEditor);
    // A compressor starts with its key filter bypassed, so 0 is a real change, and finding it on
    // the right side proves that it was carried over when the links were made.
    Send(Comp(), 0x1023, {0}, mEditor);
    MakeIntermediate(true);
    EXPECT_EQ(mIntermediate->GetCopy(0x1000), GainToUWORD(-1536));
    EXPECT_EQ(mIntermediate->GetCopy(0x1008), 1);
    EXPECT_EQ(mIntermediate->GetCopy(0x102B), FreqToUWORD(80.0));
    EXPECT_EQ(mIntermediate->GetCopy(0x1023), 0);
    EXPECT_EQ(Right().GetSideChain().GetBand(0).mFrequency, FreqToUWORD(80.0));
    EXPECT_FALSE(Right().GetSideChain().GetBypassed());

    cRecordingNetObject client("SM Compressor Client", 64);
    for (UWORD method : {0x1000, 0x1029, 0x1027})
        Link(client, method);
    // mOther only listens, while client is linked both ways; this separates what other clients
    // hear from what would be an echo to the sender.
    for (UWORD method : {0x1000, 0x1029})
        Subscribe(*mIntermediate, mOther, method);

    // A threshold: both compressors, every other client, never back to the sender.
    mDsp.Clear();
    Send(*mIntermediate, 0x1000, Word(GainToUWORD(-2560)), client);
    EXPECT_EQ(Comp().GetThreshold(), -2560);
    EXPECT_EQ(Right().GetThreshold(), -2560);
    // The threshold is word 79 of an input's 128, so the addresses are 591 on the left and 719 on
    // the right.
    EXPECT_EQ(InputWord(4 * 128 + 79), nCompressorWords::Threshold(-2560));
    EXPECT_EQ(InputWord(5 * 128 + 79), nCompressorWords::Threshold(-2560));
    EXPECT_EQ(client.CountReceived(0x1000), 0);
    EXPECT_EQ(Values(mOther, 0x1000), std::vector<tBytes>{Word(GainToUWORD(-2560))});
    // The same threshold again is passed on all the same.
    Send(*mIntermediate, 0x1000, Word(GainToUWORD(-2560)), client);
    EXPECT_EQ(Values(mOther, 0x1000).size(), 2u);

    // A band gain: only the left compressor computes; the right one takes its words.
    mDsp.Clear();
    cSendRecorder recorder;
    // 0x7A00 lies 0x600 below the 0 dB code 0x8000, which makes it -1536, or -6 dB.
    Send(*mIntermediate, 0x1029, Word(0x7A00), client);
    const auto biquads = BiquadWrites();
    ASSERT_EQ(biquads.size(), 2u);
    EXPECT_EQ(biquads[0].mAddress, kLeftBand0);
    EXPECT_EQ(biquads[1].mAddress, kRightBand0);
    EXPECT_EQ(biquads[0].mWords, biquads[1].mWords);
    EXPECT_EQ(Right().GetSideChain().GetBand(0).mGain, -1536);
    const sSideChainBand left = Comp().GetSideChain().GetBand(0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Right().GetSideChain().GetBand(0).mCoefficients[i], left.mCoefficients[i]);
    // The left compressor answers the gain with a band record, but the gain in it already equals
    // this copy. The split therefore adds no further 0x1029: the sender hears none and mOther
    // exactly one.
    EXPECT_EQ(mIntermediate->GetCopy(0x1029), 0x7A00);
    EXPECT_EQ(client.CountReceived(0x1029), 0);
    EXPECT_EQ(Values(mOther, 0x1029), std::vector<tBytes>{Word(0x7A00)});
    // The band record reached the client once; no single setting went to the right compressor.
    EXPECT_EQ(client.CountReceived(0x1027), 1);
    for (const auto& seen : recorder.Messages())
        EXPECT_FALSE(seen.destination == Right().GetHandle() && seen.method == 0x1029);
    // A band gain equal to the copy is not passed on.
    Send(*mIntermediate, 0x1029, Word(0x7A00), client);
    EXPECT_EQ(Values(mOther, 0x1029).size(), 1u);
}

TEST_F(CompressorPairBench, RecordsFromTheCompressorAreSplitWithoutEchoAndRangeFlowsOneWay)
{
    MakePair();
    MakeIntermediate(true);
    cRecordingNetObject client("SM Compressor Client", 64);
    for (UWORD method : {0x1005, 0x1029, 0x102C, 0x1023, 0x1026})
        Link(client, method);

    // A scene changes the left compressor's key filter: its record is split for the clients.
    tBytes status;
    {
        cVNNetMessage ask;
        ask.SetConnectionId(0);
        ask.SetDestination(Comp().GetHandle());
        ask.SetSource(mEditor.GetHandle());
        ask.SetMethod(M_ALL_GET_CURRENT_STORE);
        SyscallSendMessage(ask);
        Deliver();
        // Takes the payload of the last status reply, which is then edited and sent back as a
        // scene would do it.
        for (const auto& seen : mEditor.Received())
            if (seen.method == M_REPLY_OK)
                status = seen.payload;
    }
    // The key-filter record fills the last 62 bytes, from 54 on: two bands of 29 bytes at 54 and
    // 83, then the bypass at 112 and three more bytes.
    ASSERT_EQ(status.size(), 116u);
    // The status holds the gain as a signed number, not as the code that clients use: -768 is
    // stored as 0xFD 0x00, while the client receives 0x7D00, or -3 dB.
    status[54 + 20] = UBYTE(UWORD(SWORD(-768)) >> 8); // band 0 raw gain
    status[54 + 21] = UBYTE(UWORD(SWORD(-768)));
    status[54 + 29 + 22] = UBYTE(30000 >> 8); // band 1 frequency
    status[54 + 29 + 23] = UBYTE(30000 & 0xFF);
    status[112] = 0;                              // not bypassed
    status[1] = UBYTE(COMPRESS_TYPE_MANUAL_PEAK); // a new model: its makeup range is informed
    cSendRecorder recorder;
    Send(Comp(), M_ALL_SET_CURRENT_STORE, status, mEditor);
    EXPECT_EQ(Values(client, 0x1029), std::vector<tBytes>{Word(GainToUWORD(-768))});
    EXPECT_EQ(Values(client, 0x102C), std::vector<tBytes>{Word(30000)});
    EXPECT_EQ(Values(client, 0x1023), std::vector<tBytes>{{0}});
    EXPECT_EQ(client.CountReceived(0x1026), 1);
    // The makeup range of the new model reached the client.
    EXPECT_EQ(client.CountReceived(0x1005), 1);
    // The split settings did not go back to the left compressor, which sent the record.
    for (const auto& seen : recorder.Messages()) {
        if (seen.destination == Comp().GetHandle()) {
            EXPECT_FALSE(seen.method >= 0x1023 && seen.method <= 0x1034) << std::hex << seen.method;
        }
    }
    EXPECT_EQ(Right().GetSideChain().GetBand(0).mGain, -768);
    EXPECT_EQ(Right().GetSideChain().GetBand(1).mFrequency, 30000);

    // A record equal to the copies: no single informs, the record itself goes on.
    cVNNetMessage settings;
    // Writing the record from the left compressor's present state makes each field match what the
    // intermediate has just copied.
    nSideChainRecords::WriteSettingsRecord(settings, Comp().GetSideChain());
    tBytes record;
    for (UWORD i = 0; i < settings.GetLength(); ++i)
        record.push_back(settings.GetDataBufferUBYTE(i));
    // The client is linked to three of the single settings as well, so a growth of exactly one
    // message shows that none of them was sent beside the record.
    const size_t before = client.Received().size();
    Send(*mIntermediate, 0x1026, record, mEditor);
    ASSERT_EQ(client.Received().size(), before + 1);
    EXPECT_EQ(client.Received().back().method, 0x1026);

    // A client's makeup range reaches no compressor.
    recorder.Clear();
    // Five bytes are a full-length range, so it is the direction of the link that stops this
    // message and not a length check.
    Send(*mIntermediate, 0x1005, {0, 0, 0, 0, 0}, client);
    for (const auto& seen : recorder.Messages())
        EXPECT_FALSE(seen.method == 0x1005 &&
                     (seen.destination == Comp().GetHandle() || seen.destination == Right().GetHandle()));
}

TEST_F(CompressorPairBench, SyncUpAnswersFromTheCopies)
{
    MakePair();
    MakeIntermediate(false);
    // The compressor refuses model 9 and tells the model it holds: the copy follows it.
    cTraceCapture trace;
    // The intermediate passes the number on without judging it; the compressor's answer is what
    // brings the copy back in line.
    Send(*mIntermediate, 0x1008, {9}, mEditor);
    EXPECT_TRUE(trace.Stop().contains("Cant SetCompressType: 9"));
    EXPECT_EQ(mIntermediate->GetCopy(0x1008), COMPRESS_TYPE_MANUAL_RMS);
    struct sSync
    {
        UWORD method;
        tBytes value;
    };
    const sSync syncs[] = {
        {0x1005, {0x80, 0x00, 0x92, 0x00, 0}}, // 0 dB to +18 dB
        {0x1008, {COMPRESS_TYPE_MANUAL_RMS}},
        {0x1000, Word(GainToUWORD(-1536))},
        {0x1029, Word(GainToUWORD(0))},
        {0x102F, {UBYTE(nPEQ::PEQ_HPASS_BUTT_12)}},
        {0x1025, Word(26007)},
    };
    for (const sSync& sync : syncs) {
        // A fresh client for each setting keeps earlier answers out of the comparison.
        cRecordingNetObject client("Sync Client", 64);
        Subscribe(*mIntermediate, client, sync.method, true);
        EXPECT_EQ(Values(client, sync.method), std::vector<tBytes>{sync.value}) << std::hex << sync.method;
    }
}

TEST_F(CompressorPairBench, ShortMessagesToTheIntermediateAreRejected)
{
    MakePair();
    MakeIntermediate(false);
    Subscribe(*mIntermediate, mOther, 0x1026);
    Subscribe(*mIntermediate, mOther, 0x1027);
    Subscribe(*mIntermediate, mOther, 0x1000);
    const UWORD threshold = mIntermediate->GetCopy(0x1000);
    cTraceCapture trace;
    // Both records are one byte short of their full size, 62 for the settings and 29 for a band;
    // the threshold after them is half a word.
    Send(*mIntermediate, 0x1026, tBytes(61, 0), mEditor);
    Send(*mIntermediate, 0x1027, tBytes(28, 0), mEditor);
    Send(*mIntermediate, 0x1000, {0x12}, mEditor);
    const QString text = trace.Stop();
    EXPECT_TRUE(text.contains("Length: 61")) << text.toStdString();
    EXPECT_TRUE(text.contains("Length: 28")) << text.toStdString();
    EXPECT_TRUE(mOther.Received().empty());
    EXPECT_EQ(mIntermediate->GetCopy(0x1000), threshold);
}

TEST(CompressorIntermediate, InitialCopies)
{
    // Without a system builder no links are made and no compressor supplies values, so the copies
    // read below are those the intermediate starts with. The threshold is 0 here, whereas a linked
    // compressor would bring it to the code for -1536.
    vntest::cFrameworkScope framework(false);
    cTraceCapture trace; // no system builder: the links are reported
    auto intermediate = MakeNetObject<cCompressorIntermediate>("Compressor Input Channel 01 - Intermediate",
                                                               "Compressor Input Channel 01", nullptr);
    trace.Stop();
    EXPECT_EQ(intermediate->GetCopy(0x1008), 1);
    EXPECT_EQ(intermediate->GetCopy(0x1000), 0);
    EXPECT_EQ(intermediate->GetCopy(0x1025), 26007);
    for (UWORD band = 0; band < 2; ++band) {
        EXPECT_EQ(intermediate->GetCopy(0x1029 + band), GainToUWORD(0));
        EXPECT_EQ(intermediate->GetCopy(0x102B + band), 41314);
        EXPECT_EQ(intermediate->GetCopy(0x102D + band), 3328);
    }
    // The record methods have no copy of their own and read as 0; their fields are held under the
    // single settings.
    EXPECT_EQ(intermediate->GetCopy(0x1026), 0);
}

// ---------------------------------------------------------------------------------------------
// What the intermediate sends, byte for byte, between a stereo pair's compressors and its clients.

using vntest::cIntermediateBench;
using vntest::sIntermediateCase;
using vntest::sKeyBand;

// Supplies the intermediate for the bench's lettered steps: L and R stand for the left and right
// blocks, E and O for two clients.
class CompressorIntermediateBench : public cIntermediateBench
{
protected:
    tNetObjectPtr<cNetObject> Make() override
    {
        return MakeNetObject<cCompressorIntermediate>("Compressor Input Channel 05 - Intermediate", "Left Block",
                                                      "Right Block");
    }
};

class CompressorIntermediateBytes : public CompressorIntermediateBench,
                                    public ::testing::WithParamInterface<sIntermediateCase>
{
};

TEST_P(CompressorIntermediateBytes, SendsExactlyThis)
{
    // The expected list covers what the last step sent; earlier steps only prepare the copies.
    // That is why sending one threshold twice still expects a single set of messages.
    EXPECT_EQ(Run(GetParam().steps), GetParam().sent);
}

const tBytes kRange = {0x80, 0x00, 0x92, 0x00, 0x00};
// Differs from the initial copies in two fields, the bypass (1 instead of 0) and band 0's gain, so
// exactly these two are expected as single settings after the record.
const tBytes kChangedSettings = vntest::KeySettingsRecord(1, 0, 26007, sKeyBand{0x7A00}, sKeyBand{});
// The gain 0x8000 is the initial 0 dB; the frequency 0x7000 replaces 41314 and is the one field
// that gets split off.
const tBytes kBand1 = sKeyBand{0x8000, 0x7000}.Record();
const tBytes kFlatBand = sKeyBand{}.Record();

// Within a list the clients come first, O before E, then the blocks, and the sender is missing. A
// record goes out whole before its changed fields, and those go to clients alone because the right
// block has them in the record. Plain settings such as the threshold are passed on even when
// repeated, while key-filter settings stop when they equal the copy. Gain codes 0 and 1 both mean
// off, so the second one changes nothing. Method 0x1035 is the first after the last band setting,
// 0x1034.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompressorIntermediateBytes,
    ::testing::Values(
        sIntermediateCase{"a client threshold reaches both compressors and the other client",
                          {{'E', 0x1000, Word(0x7A00)}},
                          {{'O', 0x1000, Word(0x7A00)}, {'L', 0x1000, Word(0x7A00)}, {'R', 0x1000, Word(0x7A00)}}},
        sIntermediateCase{"the same threshold again goes on all the same",
                          {{'E', 0x1000, Word(0x7A00)}, {'E', 0x1000, Word(0x7A00)}},
                          {{'O', 0x1000, Word(0x7A00)}, {'L', 0x1000, Word(0x7A00)}, {'R', 0x1000, Word(0x7A00)}}},
        sIntermediateCase{"the left compressor's model reaches the right one and the clients",
                          {{'L', 0x1008, {3}}},
                          {{'O', 0x1008, {3}}, {'E', 0x1008, {3}}, {'R', 0x1008, {3}}}},
        sIntermediateCase{"the makeup range goes on to the clients only",
                          {{'L', 0x1005, kRange}},
                          {{'O', 0x1005, kRange}, {'E', 0x1005, kRange}}},
        sIntermediateCase{"a key-filter band gain reaches the left compressor only",
                          {{'E', 0x1029, Word(0x7A00)}},
                          {{'O', 0x1029, Word(0x7A00)}, {'L', 0x1029, Word(0x7A00)}}},
        sIntermediateCase{"a key-filter band gain equal to the copy goes nowhere",
                          {{'E', 0x1029, Word(0x7A00)}, {'O', 0x1029, Word(0x7A00)}},
                          {}},
        sIntermediateCase{
            "both codes of an off band gain are one gain", {{'E', 0x1029, {0, 0}}, {'E', 0x1029, {0, 1}}}, {}},
        sIntermediateCase{"a key-filter bypass equal to the copy goes nowhere", {{'E', 0x1023, {0}}}, {}},
        sIntermediateCase{"the settings record goes on whole, then its changed fields to the clients",
                          {{'L', 0x1026, kChangedSettings}},
                          {{'O', 0x1026, kChangedSettings},
                           {'E', 0x1026, kChangedSettings},
                           {'R', 0x1026, kChangedSettings},
                           {'O', 0x1023, {1}},
                           {'E', 0x1023, {1}},
                           {'O', 0x1029, Word(0x7A00)},
                           {'E', 0x1029, Word(0x7A00)}}},
        sIntermediateCase{"a band record goes on whole, then its changed field",
                          {{'L', 0x1028, kBand1}},
                          {{'O', 0x1028, kBand1},
                           {'E', 0x1028, kBand1},
                           {'R', 0x1028, kBand1},
                           {'O', 0x102C, Word(0x7000)},
                           {'E', 0x102C, Word(0x7000)}}},
        sIntermediateCase{"a band record equal to the copies goes on whole only",
                          {{'L', 0x1027, kFlatBand}},
                          {{'O', 0x1027, kFlatBand}, {'E', 0x1027, kFlatBand}, {'R', 0x1027, kFlatBand}}},
        sIntermediateCase{"a short threshold is refused", {{'E', 0x1000, {0x7A}}}, {}},
        sIntermediateCase{"a short settings record is refused", {{'L', 0x1026, tBytes(61, 0)}}, {}},
        sIntermediateCase{"a method past the parameters reaches no one", {{'E', 0x1035, {1}}}, {}}));

TEST_F(CompressorIntermediateBench, SyncUpsAnswerFromTheCopiesInTheirOwnCodes)
{
    // The other code of an off band gain is kept as the one code of its gain.
    Run({{'E', 0x102A, {0, 1}}});
    // Each entry pairs a method with the payloads a new subscriber gets at once. Band 1's gain was
    // sent as code 1 and is answered as 0. The two record methods answer nothing, since a
    // subscriber gets the same values through the single settings.
    ExpectSyncUps({{0x1005, {kRange}},
                   {0x1008, {{1}}},
                   {0x1001, {{0}}},
                   {0x1000, {Word(0)}},
                   {0x1029, {Word(0x8000)}},
                   {0x102A, {Word(0)}},
                   {0x102F, {{0}}},
                   {0x1025, {Word(26007)}},
                   {0x1026, {}},
                   {0x1027, {}}});
}

} // namespace

} // namespace CompressorIntermediateTest
