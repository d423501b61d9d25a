// The dotted IPv4 check shared by the unit's network settings, the editor's validators and the
// connection by typed address: what it takes, its value, and the damaged and look-alike texts it
// refuses (run under AddressSanitizer).
#include "VNNet/Core/DottedIPv4Address.h"

#include <gtest/gtest.h>

namespace {

struct sAddressCase
{
    const char* text;
    quint32 value;
};

const sAddressCase kAddresses[] = {
    {"0.0.0.0", 0x00000000u},         {"255.255.255.255", 0xFFFFFFFFu}, {"192.168.1.90", 0xC0A8015Au},
    {"10.0.0.2", 0x0A000002u},        {"1.22.133.244", 0x011685F4u},    {"010.001.000.009", 0x0A010009u},
    {"000.000.000.000", 0x00000000u},
};

TEST(DottedIPv4Address, ReadsFourDecimalPartsToTheirValue)
{
    for (const sAddressCase& c : kAddresses) {
        quint32 value = 0x12345678u;
        EXPECT_TRUE(nAddressCheck::ParseDottedIPv4(QString::fromLatin1(c.text), value)) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_TRUE(nAddressCheck::IsDottedIPv4Address(QString::fromLatin1(c.text))) << c.text;
        EXPECT_TRUE(nAddressCheck::IsDottedIPv4Address(c.text)) << c.text;
    }
}

// Each of these is read as some address by a lenient parser (Qt's trims blanks and takes
// hexadecimal, octal and short forms), or carries bytes that would change a line of a script.
const char* const kRefused[] = {
    "",          ".",          "...",        "\n10.0.0.2",     "10.0.0.2\n", "10.0.0.2\r",    "\t10.0.0.2", " 10.0.0.2",
    "10.0.0.2 ", "10.0 .0.2",  "0x1.2.3.4",  "0X0A.0.0.1",     "1.2.3.0x4",  "+1.2.3.4",      "1.2.3.-4",   "1.2.3",
    "10.2",      "167772162",  "1.2.3.4.5",  "1.2.3.4.",       ".1.2.3.4",   "1..3.4",        "256.0.0.0",  "1.2.3.256",
    "999.1.1.1", "0001.2.3.4", "1.2.3.0004", "1.2.3.4;reboot", "1.2.3.4/24", "1.2.3.4:51321", "a.b.c.d",    "1.2.3.a",
    "localhost", "::1",        "1,2,3,4",
};

TEST(DottedIPv4Address, RefusesEverythingElseAndLeavesTheValue)
{
    for (const char* text : kRefused) {
        quint32 value = 0x12345678u;
        EXPECT_FALSE(nAddressCheck::ParseDottedIPv4(QString::fromLatin1(text), value)) << text;
        EXPECT_EQ(value, 0x12345678u) << text;
        EXPECT_FALSE(nAddressCheck::IsDottedIPv4Address(text)) << text;
    }
}

// The canonical form refuses a part with a leading zero, which the tools of a unit's start-up
// script read as octal ("010" as 8); the plain reading takes it as decimal.
TEST(DottedIPv4Address, TheCanonicalFormHasNoLeadingZeros)
{
    const struct
    {
        const char* text;
        bool canonical;
    } cases[] = {
        {"10.0.0.2", true},   {"0.0.0.0", true},     {"255.255.255.255", true}, {"100.200.10.0", true},
        {"010.0.0.2", false}, {"10.0.0.02", false},  {"10.00.0.2", false},      {"000.000.000.000", false},
        {"0x1.2.3.4", false}, {"\n10.0.0.2", false},
    };
    for (const auto& c : cases) {
        quint32 value = 0x12345678u;
        EXPECT_EQ(nAddressCheck::ParseCanonicalDottedIPv4(QString::fromLatin1(c.text), value), c.canonical) << c.text;
        EXPECT_EQ(nAddressCheck::IsCanonicalDottedIPv4Address(c.text), c.canonical) << c.text;
        if (!c.canonical) {
            EXPECT_EQ(value, 0x12345678u) << c.text;
        }
    }
    EXPECT_FALSE(nAddressCheck::IsCanonicalDottedIPv4Address(nullptr));
}

TEST(DottedIPv4Address, OtherDigitsBytesAndTerminators)
{
    // Digits of other scripts are not decimal parts here.
    EXPECT_FALSE(nAddressCheck::IsDottedIPv4Address(QString::fromUtf8("1.2.3.\xD9\xA4")));
    EXPECT_FALSE(nAddressCheck::IsDottedIPv4Address(QString::fromUtf8("\xEF\xBC\x91.2.3.4")));
    // A zero inside a QString is a character like any other; a C text ends at it.
    EXPECT_FALSE(nAddressCheck::IsDottedIPv4Address(QString::fromLatin1("1.2.3.4\0", 8)));
    EXPECT_TRUE(nAddressCheck::IsDottedIPv4Address("1.2.3.4\0junk"));
    EXPECT_FALSE(nAddressCheck::IsDottedIPv4Address("1.2.3.4\xFF"));
    EXPECT_FALSE(nAddressCheck::IsDottedIPv4Address("\xB1.2.3.4"));
    EXPECT_FALSE(nAddressCheck::IsDottedIPv4Address(static_cast<const char*>(nullptr)));
}

} // namespace
