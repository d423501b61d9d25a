#include "SmtpClient/MimeEncoding.h"

#include <gtest/gtest.h>

// DATA ends at a line of one dot: every way of writing a line start must be stuffed, and every
// bare CR or LF made CRLF, so that no content ends the mail early or starts a command.
TEST(MimeEncoding, DotStuffingAndLineEnds)
{
    struct sCase
    {
        QByteArray in;
        QByteArray out;
    };
    const sCase cases[] = {
        {"", ""},
        {"a", "a\r\n"},
        {".", "..\r\n"},
        {"a\r\n.\r\nb", "a\r\n..\r\nb\r\n"},
        {"a\n.\nb\n", "a\r\n..\r\nb\r\n"},
        {"a\r.\rb", "a\r\n..\r\nb\r\n"},
        {"..x\r\n", "...x\r\n"},
        {"a.b\r\n", "a.b\r\n"},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(nMimeEncoding::dotStuffed(c.in), c.out) << c.in.toHex().constData();
}

TEST(MimeEncoding, QuotedPrintableKeepsLinesShortAndDecodesBack)
{
    const QString text =
        QString(200, QLatin1Char('x')) + QStringLiteral(" trailing \nÜber=gleich\t\n") + QString(100, QChar(0x20AC));
    const QByteArray encoded = nMimeEncoding::quotedPrintable(text);
    for (const QByteArray& line : encoded.split('\n')) {
        EXPECT_LE(line.size(), 77); // 76 and the CR
        EXPECT_FALSE(line.endsWith(" \r") || line.endsWith("\t\r"));
    }
    // Decode: soft breaks away, =XX back to bytes.
    QByteArray decoded;
    for (int i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '=' && encoded.mid(i + 1, 2) == "\r\n") {
            i += 2;
        } else if (encoded[i] == '=') {
            decoded += char(encoded.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else if (encoded[i] != '\r') {
            decoded += encoded[i];
        }
    }
    EXPECT_EQ(QString::fromUtf8(decoded), text + QLatin1Char('\n'));
}

TEST(MimeEncoding, HeadersNeverCarryALineBreak)
{
    struct sCase
    {
        QString text;
        QByteArray expected;
    };
    const sCase cases[] = {
        {QStringLiteral("Plain subject"), "Plain subject"},
        {QStringLiteral("Two\r\nlines"), "Two  lines"},
        {QStringLiteral("Grüße"), "=?UTF-8?B?R3LDvMOfZQ==?="},
        {QStringLiteral("=?looks encoded?="), "=?UTF-8?B?PT9sb29rcyBlbmNvZGVkPz0=?="},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(nMimeEncoding::encodeHeaderText(c.text), c.expected);
    // A long non-ASCII text folds into words of at most 75 characters on continuation lines.
    const QByteArray folded = nMimeEncoding::encodeHeaderText(QString(120, QChar(0x00FC)));
    for (const QByteArray& line : folded.split('\n')) {
        EXPECT_LE(line.trimmed().size(), 75);
        EXPECT_TRUE(line.trimmed().startsWith("=?UTF-8?B?"));
    }
    EXPECT_EQ(nMimeEncoding::encodeMailbox(QStringLiteral("a@b"), QStringLiteral("Say \"hi\"\n")),
              "\"Say \\\"hi\\\"\" <a@b>");
}
