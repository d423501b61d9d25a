/*
 * Checks how an e-mail connection profile turns into bytes and back, in two shapes: a fixed-size
 * stored image and a packed message form whose texts end in zero bytes, with or without a 256-byte
 * password block at its end. Small helpers build one sample profile and give its image or packed
 * bytes, which the tests compare with golden files, cut, damage or unpack again. Packing and
 * unpacking share a position passed by reference: it moves past the form on success and keeps its
 * value on refusal. Records are compared through their images, so a change in any stored byte
 * shows.
 */
#include "UnitFirmware/Core/Email/Blowfish.h"
#include "UnitFirmware/Core/Email/EmailConnectionProfile.h"
#include "VNNet/Core/VNNetMessage.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>

#include <cstring>

namespace {

// A file that cannot be opened gives an empty array, so a caller must check the size before
// passing the data on as a raw pointer.
QByteArray ReadGolden(const char* name)
{
    QFile file(QStringLiteral(VN_EMAIL_GOLDEN_DIR "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void ExpectGolden(const QByteArray& actual, const char* name)
{
    vntest::ExpectAsGolden(actual, ReadGolden(name), QStringLiteral(VN_EMAIL_GOLDEN_DIR "/") + QLatin1String(name),
                           QStringLiteral(VN_EMAIL_ACTUAL_DIR "/") + QLatin1String(name) + QStringLiteral(".actual"));
}

// The length must fit a UWORD. The zero fill gives a known background, so a test can tell that a
// refused pack wrote nothing.
cVNNetMessage ZeroMessage(int length)
{
    cVNNetMessage message{UWORD(length)};
    if (length > 0)
        std::memset(message.GetDataBuffer(), 0, std::size_t(length));
    return message;
}

// Copies the half-open range from..to. Nothing checks it against the message length, so the caller
// must keep it inside the buffer.
QByteArray Payload(const cVNNetMessage& message, int from, int to)
{
    return QByteArray(reinterpret_cast<const char*>(message.GetDataBuffer()) + from, to - from);
}

// The null password reads back as an empty one. It also keeps the packed bytes repeatable, as
// golden comparison needs: EncipherSmtpPassword adds random filler. Without the password the form
// takes 72 bytes: server 17, port 2, type and method 1 each, login 17, address 18 and name 16,
// where Ü counts as two bytes.
cEmailConnectionProfile FilledProfile()
{
    return cEmailConnectionProfile("smtp.example.com", 587, "unit@example.com", nullptr, "alarm@example.com",
                                   "Zone Übersicht", 2, 1);
}

QByteArray Image(const cEmailConnectionProfile& profile)
{
    // WriteImage gets a bare pointer and no length, so the buffer must already have the full image
    // size.
    QByteArray image(cEmailConnectionProfile::kImageSize, '\0');
    profile.WriteImage(reinterpret_cast<UBYTE*>(image.data()));
    return image;
}

// Also checks that the announced size and the bytes really packed agree. EXPECT is used because
// gtest's ASSERT macros cannot stand in a function that returns a value.
QByteArray PackedWithPassword(const cEmailConnectionProfile& profile)
{
    cVNNetMessage message = ZeroMessage(profile.GetConnectionProfileMessageSize());
    int position = 0;
    EXPECT_TRUE(profile.PackConnectionProfileMessage(message, position));
    EXPECT_EQ(position, int(message.GetLength()));
    return Payload(message, 0, position);
}

} // namespace

TEST(EmailConnectionProfile, DefaultPacksIntoTheKnownForms)
{
    const cEmailConnectionProfile profile;
    EXPECT_EQ(profile.GetPort(), 465);
    EXPECT_EQ(profile.GetConnectionProfileWithoutPasswordMessageSize(), 8);
    EXPECT_EQ(profile.GetConnectionProfileMessageSize(), 264);
    cVNNetMessage message = ZeroMessage(8);
    int position = 0;
    ASSERT_TRUE(profile.PackConnectionProfileWithoutPasswordMessage(message, position));
    EXPECT_EQ(position, 8);
    // An empty text is just its zero byte. The port 465 is 0x01D1, sent high byte first as 01 d1;
    // the other zeros are two one-byte fields and three more empty texts.
    EXPECT_EQ(Payload(message, 0, 8).toHex(' '), QByteArray("00 01 d1 00 00 00 00 00"));

    const QByteArray packed = PackedWithPassword(profile);
    ASSERT_EQ(packed.size(), 264);
    const auto empty = EmptySmtpPasswordBlock();
    EXPECT_EQ(packed.mid(8), QByteArray(reinterpret_cast<const char*>(empty.data()), 256));
    EXPECT_EQ(DecipherSmtpPassword(profile.GetPasswordBlock()), QString());
    EXPECT_EQ(profile.GetSMTPServerPasswordQVector().size(), 256);
}

// The stored image is what battery-backed memory keeps across versions, and the packed form what
// the editor and the unit exchange: both against golden bytes made apart from this code.
TEST(EmailConnectionProfile, StoredImageAndPackedFormMatchGolden)
{
    const cEmailConnectionProfile profile = FilledProfile();
    ExpectGolden(Image(profile), "profile-image.bin");
    ExpectGolden(PackedWithPassword(profile), "profile-packed.bin");

    cEmailConnectionProfile read;
    const QByteArray golden = ReadGolden("profile-image.bin");
    // Must stop the test here: ReadImage takes no length and would read past the end of a missing
    // or short golden file.
    ASSERT_EQ(golden.size(), cEmailConnectionProfile::kImageSize);
    read.ReadImage(reinterpret_cast<const UBYTE*>(golden.constData()));
    // Writing the record out again must give the same bytes, so reading loses nothing that the
    // image holds.
    EXPECT_EQ(Image(read), golden);
    EXPECT_EQ(read.GetPort(), 587);
    EXPECT_STREQ(read.GetSenderName(), "Zone Übersicht");
}

TEST(EmailConnectionProfile, LongTextsAreCutTo255BytesOnCharacterBoundaries)
{
    const QByteArray server(300, 's');
    const QByteArray name = QByteArray(254, 'n') + "é"; // the two-byte character would straddle byte 255
    cEmailConnectionProfile profile(server.constData(), 25, "", nullptr, "", name.constData(), 0, 0);
    EXPECT_EQ(QByteArray(profile.GetSMTPServer()), server.left(255));
    EXPECT_EQ(QByteArray(profile.GetSenderName()), name.left(254));

    cVNNetMessage message = ZeroMessage(profile.GetConnectionProfileMessageSize());
    int position = 0;
    ASSERT_TRUE(profile.PackConnectionProfileMessage(message, position));
    cEmailConnectionProfile unpacked;
    // Packing left the position at the end of the form; unpacking has to start from its beginning
    // again.
    position = 0;
    ASSERT_TRUE(unpacked.UnPackConnectionProfileMessage(message, position));
    EXPECT_EQ(QByteArray(unpacked.GetSMTPServer()), server.left(255));
    EXPECT_EQ(Image(unpacked), Image(profile));

    // A stored image whose texts lost their ends (damaged memory) still reads as 255 bytes each.
    QByteArray image(cEmailConnectionProfile::kImageSize, 'x');
    cEmailConnectionProfile damaged;
    damaged.ReadImage(reinterpret_cast<const UBYTE*>(image.constData()));
    EXPECT_EQ(std::strlen(damaged.GetSMTPServer()), 255u);
    EXPECT_EQ(std::strlen(damaged.GetSenderName()), 255u);
}

// Callers put their own fields before and after the profile: the position must land exactly
// after it, and the form without password must keep the record's own password.
TEST(EmailConnectionProfile, PackAndUnpackChainWithTheCallersFields)
{
    const cEmailConnectionProfile profile = FilledProfile();
    for (bool withPassword : {false, true}) {
        SCOPED_TRACE(withPassword);
        const int size = withPassword ? profile.GetConnectionProfileMessageSize()
                                      : profile.GetConnectionProfileWithoutPasswordMessageSize();
        // One byte before the form and a two-byte word after it stand for the caller's own fields.
        cVNNetMessage message = ZeroMessage(1 + size + 2);
        message.SetDataBufferUBYTE(0x5A, 0);
        int position = 1;
        ASSERT_TRUE(withPassword ? profile.PackConnectionProfileMessage(message, position)
                                 : profile.PackConnectionProfileWithoutPasswordMessage(message, position));
        EXPECT_EQ(position, 1 + size);
        // Written right behind the form and read back below at the position unpacking returns, so
        // a position off by even one byte gives another value.
        message.SetDataBufferUWORD(0xBEEF, position);

        // The old password must not be empty: the packed one is, so only then does the result tell
        // a kept password from a replaced one.
        const auto kept = EncipherSmtpPassword(QStringLiteral("kept"));
        cEmailConnectionProfile into("old", 1, "old", kept.data(), "old", "old", 0, 0);
        position = 1;
        ASSERT_TRUE(withPassword ? into.UnPackConnectionProfileMessage(message, position)
                                 : into.UnPackConnectionProfileWithoutPasswordMessage(message, position));
        EXPECT_EQ(position, 1 + size);
        EXPECT_EQ(message.GetDataBufferUWORD(position), 0xBEEF);
        EXPECT_STREQ(into.GetSMTPServer(), "smtp.example.com");
        EXPECT_EQ(into.GetPort(), 587);
        EXPECT_EQ(into.GetConnectionType(), 2);
        EXPECT_EQ(into.GetAuthMethod(), 1);
        EXPECT_STREQ(into.GetLoginName(), "unit@example.com");
        EXPECT_STREQ(into.GetSenderAddress(), "alarm@example.com");
        EXPECT_EQ(DecipherSmtpPassword(into.GetPasswordBlock()), withPassword ? QString() : QStringLiteral("kept"));
    }
    // A message too short for the form is refused and left untouched.
    vntest::cExpectErrorTraces tooShort(".*does not fit a message.*");
    // The sample form needs 72 bytes, so 20 would hold the server and the port but not the rest.
    // The zeros checked below show that no such partial form is written.
    cVNNetMessage shortMessage = ZeroMessage(20);
    int position = 0;
    EXPECT_FALSE(profile.PackConnectionProfileWithoutPasswordMessage(shortMessage, position));
    EXPECT_EQ(position, 0);
    EXPECT_EQ(Payload(shortMessage, 0, 20), QByteArray(20, '\0'));
}

// A peer's message that does not hold a whole profile is refused: the record and the position
// keep what they held, so the caller can refuse the message.
TEST(EmailConnectionProfile, DamagedFormsAreRefusedAndChangeNothing)
{
    const QByteArray good = PackedWithPassword(FilledProfile());
    struct sCase
    {
        const char* what;
        QByteArray bytes;
        bool withPassword;
    };
    // The whole form is 72 + 256 = 328 bytes. Its server text ends with the zero at offset 16, so
    // mid(16) puts that zero behind 300 letters, beyond the 256 allowed. The port lies at offsets
    // 17 and 18, and left(18) keeps one of its bytes. The sender name starts at 56, so left(60)
    // keeps four of its letters. Dropping the last byte leaves 255 of the password block.
    const sCase cases[] = {
        {"server without its end within 256 bytes", QByteArray(300, 'a') + good.mid(16), false},
        {"server runs to the end of the message", QByteArray(40, 'a'), false},
        {"cut inside the port", good.left(18), false},
        {"cut inside the sender name", good.left(60), false},
        {"password block cut short", good.left(good.size() - 1), true},
        {"empty message", QByteArray(), false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        vntest::cExpectErrorTraces refused(".*Damaged e-mail profile.*");
        cVNNetMessage message = ZeroMessage(c.bytes.size());
        if (!c.bytes.isEmpty())
            std::memcpy(message.GetDataBuffer(), c.bytes.constData(), std::size_t(c.bytes.size()));
        const auto kept = EncipherSmtpPassword(QStringLiteral("kept"));
        // Every field differs from the sample's, so a field stored before the damage was noticed
        // would change the image.
        cEmailConnectionProfile record("before", 99, "login", kept.data(), "from@x", "name", 1, 1);
        const QByteArray before = Image(record);
        int position = 0;
        EXPECT_FALSE(c.withPassword ? record.UnPackConnectionProfileMessage(message, position)
                                    : record.UnPackConnectionProfileWithoutPasswordMessage(message, position));
        EXPECT_EQ(position, 0);
        EXPECT_EQ(Image(record), before);
    }
}

// Thousands of cut and mutated forms (run under AddressSanitizer): no read outside the message,
// and whatever is accepted ends inside it with every text terminated.
TEST(EmailConnectionProfile, TruncatedAndMutatedFormsNeverReadOutside)
{
    vntest::cExpectErrorTraces refused(".*Damaged e-mail profile.*", 0);
    const QByteArray good = PackedWithPassword(FilledProfile());
    // The fixed seed repeats the same sequence in every run, so a failing round can be reproduced.
    QRandomGenerator random(122);
    int accepted = 0;
    for (int round = 0; round < 4000; ++round) {
        // bounded leaves out its upper limit; the + 1 lets the uncut form be drawn too, and 0
        // gives an empty message.
        QByteArray bytes = good.left(int(random.bounded(good.size() + 1)));
        const int mutations = int(random.bounded(4));
        for (int m = 0; m < mutations && !bytes.isEmpty(); ++m)
            bytes[int(random.bounded(bytes.size()))] = char(random.bounded(256));
        // An exact-size heap buffer, so that a read past the end is caught.
        cVNNetMessage message{UWORD(bytes.size())};
        if (!bytes.isEmpty())
            std::memcpy(message.GetDataBuffer(), bytes.constData(), std::size_t(bytes.size()));
        cEmailConnectionProfile record;
        int position = 0;
        // Odd rounds unpack with password, even ones without. Unmutated, the form without password
        // is whole from a cut of 72 bytes up, the other only when uncut at 328.
        const bool withPassword = (round & 1) != 0;
        if (withPassword ? record.UnPackConnectionProfileMessage(message, position)
                         : record.UnPackConnectionProfileWithoutPasswordMessage(message, position)) {
            ++accepted;
            // Less than the size is fine: bytes behind the form belong to the caller.
            EXPECT_LE(position, bytes.size());
            for (const char* text :
                 {record.GetSMTPServer(), record.GetLoginName(), record.GetSenderAddress(), record.GetSenderName()})
                EXPECT_LE(std::strlen(text), 255u);
        } else {
            EXPECT_EQ(position, 0);
        }
    }
    // Guards against an empty success: if every round were refused, the checks on accepted records
    // would never have run.
    EXPECT_GT(accepted, 0);
}
