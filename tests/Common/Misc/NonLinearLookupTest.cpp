/*
 * Checks the fader law table and the search that turns a 16-bit level code into a fader position.
 * The law is first compared with a description in dB, by points and by step sizes, and shown to
 * rise strictly, which the search depends on. GetIndex() is then tested with chosen codes and with
 * all 65536 codes against std::lower_bound. The remaining tests cover lookups without usable data,
 * copies that share a table, and Diagnose() on tables in and out of order.
 */
#include "Common/Misc/FaderLookup.h"
#include "Common/Misc/NonLinearLookup.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Code 0x8000 is 0 dB and 256 codes make one dB. So 0x8A00 is 2560 / 256 = +10 dB, and 0x1D00 is
// -25344 / 256 = -99 dB.
double CodeToDb(UWORD code)
{
    return (static_cast<int>(code) - 0x8000) / 256.0;
}

// The law as the fader's designers describe it, position by position in dB; checked against the
// table so that a mistyped entry shows.
struct sLawPoint
{
    int index;
    double db;
};

// Position 0 is missing because it means off: its code 0 would convert to -128 dB, which is no
// point of the law.
const sLawPoint kLawPoints[] = {
    {1, -99.0},   {2, -93.4},  {8, -69.0}, {16, -50.0}, {31, -40.0}, {62, -30.0}, {93, -20.0},
    {124, -10.0}, {157, -5.0}, {196, 0.0}, {231, 5.0},  {232, 5.47}, {255, 10.0},
};

// Between two positions every step is close to the stated size (in dB).
struct sLawSegment
{
    int from;
    int to;
    double stepDb;
};

// The steps from 1 to 2 and from 231 to 232 belong to no segment. They are jumps of their own,
// checked only through the points above.
const sLawSegment kLawSegments[] = {
    {2, 8, 4.07},     {8, 16, 2.375},   {16, 31, 2.0 / 3.0},   {31, 124, 0.32},
    {124, 157, 0.15}, {157, 196, 0.13}, {196, 231, 1.0 / 7.0}, {232, 255, 0.2},
};

} // namespace

TEST(FaderLaw, MatchesItsDescribedShape)
{
    const UWORD* law = cFaderLookup::Law();
    EXPECT_EQ(law[0], 0) << "position 0 is off";
    for (const sLawPoint& p : kLawPoints)
        EXPECT_NEAR(CodeToDb(law[p.index]), p.db, 0.01) << "position " << p.index;
    for (const sLawSegment& s : kLawSegments) {
        // Entries are whole codes, so rounding at both ends can shift a difference by up to one
        // code. A step of 0.32 dB is 81.92 codes, and the tolerance of 1.5 codes accepts 81, 82 or
        // 83.
        for (int i = s.from; i < s.to; ++i)
            EXPECT_NEAR((law[i + 1] - law[i]) / 256.0, s.stepDb, 1.5 / 256.0) << "step " << i;
    }
    // Equal neighbours fail too: the second of two equal entries could never be found by a search
    // for the first match.
    for (int i = 0; i + 1 < cFaderLookup::kLawEntries; ++i)
        ASSERT_LT(law[i], law[i + 1]) << "position " << i;
}

struct sIndexCase
{
    // The highest position, not the number of entries: the table also holds position 0, so 255
    // points mean 256 entries.
    UBYTE points;
    UWORD code;
    UBYTE index;
};

// The cast makes the point count print as a number, since a byte would be written as a character.
void PrintTo(const sIndexCase& c, std::ostream* os)
{
    *os << int(c.points) << " points, code 0x" << std::hex << c.code;
}

class FaderLookupIndex : public ::testing::TestWithParam<sIndexCase>
{
};

TEST_P(FaderLookupIndex, FindsFirstBreakpointAtOrAboveTheCode)
{
    const sIndexCase& c = GetParam();
    EXPECT_EQ(cFaderLookup(c.points).GetIndex(c.code), c.index);
}

// Codes above the last breakpoint stay at the last position instead of running past it. The lookup
// with 196 points shows this at 0x9000, which the full one would place higher. With zero points
// the answer is 0 for any code.
INSTANTIATE_TEST_SUITE_P(
    Table, FaderLookupIndex,
    ::testing::ValuesIn(std::vector<sIndexCase>{
        {255, 0x0000, 0},                                           // off
        {255, 0x0001, 1},                                           // anything above off reaches -99 dB
        {255, 0x1D00, 1},   {255, 0x1D01, 2},   {255, 0x7FFF, 196}, // between two breakpoints: the higher one
        {255, 0x8000, 196},                                         // 0 dB
        {255, 0x8001, 197}, {255, 0x89FF, 255}, {255, 0x8A00, 255}, // +10 dB
        {255, 0x8A01, 255},                                         // above the law
        {255, 0xFFFF, 255}, {196, 0x7FFF, 196}, {196, 0x8000, 196}, {196, 0x9000, 196}, // the 0 dB lookup ends at 0 dB
        {196, 0x4E00, 16},  {1, 0x0000, 0},     {1, 0x0001, 1},     {0, 0x0000, 0},     {0, 0x8000, 0}, {0, 0xFFFF, 0},
    }));

// Every code, against the standard library's search, for both shared lookups.
TEST(FaderLookup, EveryCodeAgreesWithLowerBound)
{
    for (const cFaderLookup* lookup : {&FullFaderLookup(), &UnityFaderLookup()}) {
        const UWORD* first = lookup->GetTable();
        // One more than the point count, so that the end lies behind the entry for the last
        // position.
        const UWORD* last = first + lookup->GetNumberOfPoints() + 1;
        // The counter is an int because a 16-bit one would wrap from 0xFFFF to 0 and never end the
        // loop.
        for (int code = 0; code <= 0xFFFF; ++code) {
            const UWORD* found = std::lower_bound(first, last, static_cast<UWORD>(code));
            // lower_bound returns the end when no entry is large enough, whereas GetIndex() clamps
            // to the last position; this line reconciles the two.
            const int expected = found == last ? lookup->GetNumberOfPoints() : int(found - first);
            ASSERT_EQ(lookup->GetIndex(static_cast<UWORD>(code)), expected) << "code " << code;
        }
    }
    EXPECT_EQ(FullFaderLookup().GetNumberOfPoints(), 255);
    EXPECT_EQ(UnityFaderLookup().GetNumberOfPoints(), 196);
    EXPECT_EQ(FullFaderLookup().GetTable()[196], 0x8000);
    EXPECT_EQ(&FullFaderLookup(), &FullFaderLookup()) << "one shared instance";
}

TEST(NonLinearLookup, ZeroPointsAndMissingTableGiveZero)
{
    const UWORD table[] = {500};
    const cNonLinearLookup none(table, 0);
    vntest::cTraceCapture capture;
    // A null table is reported during construction and the given 10 points are dropped to 0, so
    // GetIndex() has nothing to read.
    const cNonLinearLookup missing(nullptr, 10);
    const QString out = capture.Stop();
    EXPECT_TRUE(out.contains("has no table")) << out.toStdString();
    for (int code : {0, 499, 500, 501, 0xFFFF}) {
        EXPECT_EQ(none.GetIndex(static_cast<UWORD>(code)), 0);
        EXPECT_EQ(missing.GetIndex(static_cast<UWORD>(code)), 0);
    }
    EXPECT_EQ(missing.GetNumberOfPoints(), 0);
}

TEST(NonLinearLookup, CopiesShareTheTable)
{
    const UWORD table[] = {0, 10, 20, 30};
    const cNonLinearLookup original(table, 3);
    // Starts with a different table and size, so the assignment has to replace both.
    cNonLinearLookup copy(cFaderLookup(5));
    copy = original;
    // Compares addresses: a lookup refers to the caller's array, which therefore must outlive the
    // lookup and its copies.
    EXPECT_EQ(copy.GetTable(), table);
    EXPECT_EQ(copy.GetNumberOfPoints(), 3);
    // The first entry at or above 15 is 20 at index 2; 31 lies above them all and gives the last
    // index, 3.
    EXPECT_EQ(copy.GetIndex(15), 2);
    EXPECT_EQ(copy.GetIndex(31), 3);
}

TEST(NonLinearLookup, DiagnoseIsSilentForTheLawAndNamesEachDisorder)
{
    vntest::cTraceCapture quiet;
    FullFaderLookup().Diagnose();
    cFaderLookup(255).Diagnose();
    EXPECT_EQ(quiet.Stop(), QString());

    // Index 1 breaks the order (300 before 200) and index 2 repeats a value (200 before 200). The
    // pairs starting at 0 and 3 rise properly and must not be named.
    UWORD table[] = {0, 300, 200, 200, 400};
    const UWORD before[] = {0, 300, 200, 200, 400};
    const cNonLinearLookup broken(table, 4);
    vntest::cTraceCapture capture;
    broken.Diagnose();
    const QString out = capture.Stop();
    EXPECT_TRUE(out.contains("Index: 1 >= 2  --  Value: 300 >= 200")) << out.toStdString();
    EXPECT_TRUE(out.contains("Index: 2 >= 3  --  Value: 200 >= 200")) << out.toStdString();
    EXPECT_FALSE(out.contains("Index: 0 >= 1")) << out.toStdString();
    EXPECT_FALSE(out.contains("Index: 3 >= 4")) << out.toStdString();
    // Diagnose() only reports; it must not sort or repair the caller's array.
    EXPECT_TRUE(std::equal(std::begin(table), std::end(table), std::begin(before)));
    // A table out of order still gives a position within it.
    for (int code = 0; code <= 0xFFFF; code += 7)
        ASSERT_LE(broken.GetIndex(static_cast<UWORD>(code)), 4);
}
