// MIDI and custom IP message text: the number tokeniser's results and error positions, the
// limits, plain text, and the conversions back to text, as tables.
#include "SystemManager/App/SystemManager.h"
#include "SystemManager/Core/MessageText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using S = cSystemManager;

QString Numbers(int count, const QString& each)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << each;
    return list.join(QLatin1Char(' '));
}

struct sReadCase
{
    const char* text;
    int base;
    QList<int> numbers;
    int error; // position of the last invalid number, -1 none
};

class MessageTextReads : public ::testing::TestWithParam<sReadCase>
{
};

TEST_P(MessageTextReads, NumbersAndErrorPosition)
{
    const sReadCase& c = GetParam();
    int error = -2;
    EXPECT_EQ(nMessageText::ReadNumbers(QString::fromUtf8(c.text), c.base, &error), c.numbers) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    EXPECT_EQ(S::convertMIDIFromQString(QString::fromUtf8(c.text), c.base), c.numbers) << c.text;
    EXPECT_EQ(S::convertCustomIPFromQString(QString::fromUtf8(c.text), c.base), c.numbers) << c.text;
    EXPECT_EQ(S::verifyMIDIFromQString(QString::fromUtf8(c.text), c.base), c.error) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, MessageTextReads,
    ::testing::Values(sReadCase{"F0 01 02 F7", 16, {240, 1, 2, 247}, -1}, sReadCase{"f0,7d,,00", 16, {240, 125, 0}, -1},
                      sReadCase{"  12 ,34  ", 10, {12, 34}, -1}, sReadCase{"", 16, {}, -1},
                      sReadCase{"   ", 10, {}, -1}, sReadCase{",,,", 10, {}, -1},
                      sReadCase{"F0 XY 10", 16, {240, 0, 16}, 5}, sReadCase{"1 2 300", 10, {1, 2, 300}, 6},
                      sReadCase{"F0 1G 2H", 16, {240, 0, 0}, 7}, sReadCase{"-1", 10, {-1}, 1},
                      sReadCase{"1A", 10, {0}, 1}, sReadCase{"FF,100", 16, {255, 256}, 5},
                      // A character outside Latin-1 spoils its number.
                      sReadCase{"1\u20AC 2", 10, {0, 2}, 2}),
    [](const ::testing::TestParamInfo<sReadCase>& info) { return "Case" + std::to_string(info.index); });

struct sVerifyCase
{
    const char* what;
    QString text;
    int midi;   // verifyMIDIFromQString and verifyCustomIPMessageFromQString
    int preset; // verifyPresetCustomIPMessageFromQString
};

class MessageTextLimits : public ::testing::TestWithParam<sVerifyCase>
{
};

TEST_P(MessageTextLimits, Verify)
{
    const sVerifyCase& c = GetParam();
    EXPECT_EQ(S::verifyMIDIFromQString(c.text, 10), c.midi) << c.what;
    EXPECT_EQ(S::verifyCustomIPMessageFromQString(c.text, 10), c.midi) << c.what;
    EXPECT_EQ(S::verifyPresetCustomIPMessageFromQString(c.text, 10), c.preset) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, MessageTextLimits,
                         ::testing::Values(sVerifyCase{"50 numbers", Numbers(50, "1"), -1, -1},
                                           sVerifyCase{"51 numbers", Numbers(51, "1"), -50, -1},
                                           sVerifyCase{"1000 numbers", Numbers(1000, "1"), -50, -1},
                                           sVerifyCase{"1001 numbers", Numbers(1001, "1"), -50, -1000},
                                           // An invalid number reports its position even beyond the limit's count.
                                           sVerifyCase{"an invalid 52nd number", Numbers(51, "1") + " 999", 104, 104}),
                         [](const ::testing::TestParamInfo<sVerifyCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });

struct sTextCase
{
    QList<int> list;
    int base;
    const char* text;
};

class MessageTextBack : public ::testing::TestWithParam<sTextCase>
{
};

TEST_P(MessageTextBack, ListToText)
{
    const sTextCase& c = GetParam();
    EXPECT_EQ(S::convertMIDIOrCustomIPToQString(c.list, c.base), QString::fromLatin1(c.text));
}

INSTANTIATE_TEST_SUITE_P(Table, MessageTextBack,
                         ::testing::Values(sTextCase{{240, 7, 26}, 16, "F0,07,1A"}, sTextCase{{5, 100}, 10, "05,100"},
                                           sTextCase{{}, 16, ""}, sTextCase{{15}, 16, "0F"},
                                           sTextCase{{0, 255}, 16, "00,FF"}, sTextCase{{10}, 10, "10"}),
                         [](const ::testing::TestParamInfo<sTextCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });

TEST(MessageText, SwitchingNotationGoesThroughTheByteList)
{
    const QString hex = QStringLiteral("F0 7D 00 F7");
    const QString decimal = S::convertMIDIOrCustomIPToQString(S::convertMIDIFromQString(hex, 16), 10);
    EXPECT_EQ(decimal, QStringLiteral("240,125,00,247"));
    EXPECT_EQ(S::convertMIDIOrCustomIPToQString(S::convertMIDIFromQString(decimal, 10), 16),
              QStringLiteral("F0,7D,00,F7"));
}

TEST(MessageText, PlainTextIsLatinOneWithQuestionMarks)
{
    EXPECT_EQ(S::convertPlainStringToList(QStringLiteral("Hi\u00E9")), (QList<int>{72, 105, 233}));
    EXPECT_EQ(S::convertPlainStringToList(QStringLiteral("a\u20ACb")), (QList<int>{97, 63, 98}));
    EXPECT_EQ(S::convertCustomIPToPlainQString({72, 105, 233, 256 + 65}), QStringLiteral("Hi\u00E9A"));
    EXPECT_EQ(S::convertCustomIPToPlainQString(S::convertPlainStringToList(QStringLiteral("ON 1\r"))),
              QStringLiteral("ON 1\r"));

    EXPECT_TRUE(S::verifyCustomIPPlainString(QString(50, QLatin1Char('x'))));
    EXPECT_FALSE(S::verifyCustomIPPlainString(QString(51, QLatin1Char('x'))));
    EXPECT_TRUE(S::verifyPresetCustomIPPlainString(QString(1000, QLatin1Char('x'))));
    EXPECT_FALSE(S::verifyPresetCustomIPPlainString(QString(1001, QLatin1Char('x'))));
    EXPECT_TRUE(S::verifyCustomIPPlainString(QString()));
}

} // namespace
