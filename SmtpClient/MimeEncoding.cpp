/*
 * Turns text and bytes into the forms that mail headers, bodies and the SMTP DATA phase accept.
 * The header encoders first pass their text through headerSafe, so a line break in the input
 * cannot start a new header, and then choose a plain, quoted or encoded form. The body encoders
 * work on whole buffers. Nothing is kept between calls.
 */
#include "SmtpClient/MimeEncoding.h"

namespace nMimeEncoding {

namespace {

constexpr int kLineLimit = 76;
// An encoded word is at most 75 characters; "=?UTF-8?B?" and "?=" take 12, leaving 63 for
// base64, which is 45 bytes of UTF-8 (15 groups of three).
constexpr int kEncodedWordBytes = 45;

bool isPrintableAscii(const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    }
    return true;
}

// UTF-8 split into pieces of at most `limit` bytes, never inside a character.
QList<QByteArray> utf8Pieces(const QByteArray& utf8, int limit)
{
    QList<QByteArray> pieces;
    int at = 0;
    while (at < utf8.size()) {
        // The cut is first set at the limit and then moved back over UTF-8 continuation bytes
        // (10xxxxxx). With limit 45, a two-byte character at bytes 44 and 45 makes the first piece
        // end at 44, and the character goes whole into the next one.
        int end = std::min(at + limit, int(utf8.size()));
        if (end < utf8.size()) {
            int lead = end;
            while (lead > at && (static_cast<unsigned char>(utf8[lead]) & 0xC0) == 0x80)
                --lead;
            // If only continuation bytes were found, lead is back at the start; the full-length
            // cut then stays, or the loop would never advance.
            if (lead > at)
                end = lead;
        }
        pieces.append(utf8.mid(at, end - at));
        at = end;
    }
    return pieces;
}

QByteArray encodedWords(const QString& text)
{
    QByteArray out;
    for (const QByteArray& piece : utf8Pieces(text.toUtf8(), kEncodedWordBytes)) {
        // CRLF and a space fold the header. Readers drop the white space between neighbouring
        // encoded words, so the text joins up without a gap.
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + piece.toBase64() + "?=";
    }
    return out;
}

} // namespace

QByteArray base64Lines(const QByteArray& data)
{
    const QByteArray encoded = data.toBase64();
    QByteArray out;
    out.reserve(encoded.size() + encoded.size() / kLineLimit * 2 + 2);
    for (int at = 0; at < encoded.size(); at += kLineLimit) {
        out += encoded.mid(at, kLineLimit);
        out += "\r\n";
    }
    return out;
}

QByteArray quotedPrintable(const QString& text)
{
    QString normalised = text;
    // CRLF must go first, or the next replacement would make two line breaks of it.
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QByteArray utf8 = normalised.toUtf8();
    static const char hex[] = "0123456789ABCDEF";

    QByteArray out;
    QByteArray line;
    // Ends the line with a soft break when the next item does not fit. A line holds at most 75
    // characters, so the '=' brings it to 76; an escape asks for all 3 at once and is never split.
    auto flushSoft = [&](int needed) {
        if (line.size() + needed > kLineLimit - 1) {
            out += line + "=\r\n";
            line.clear();
        }
    };
    for (int i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c == '\n') {
            out += line + "\r\n";
            line.clear();
            continue;
        }
        // White space at the end of a line is written as =20 or =09, because mail transport may
        // strip it there.
        const bool lineEnds = i + 1 == utf8.size() || utf8[i + 1] == '\n';
        const bool literal = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !lineEnds);
        if (literal) {
            flushSoft(1);
            line += char(c);
        } else {
            flushSoft(3);
            line += '=';
            line += hex[c >> 4];
            line += hex[c & 0x0F];
        }
    }
    out += line;
    // Text that ended in a line break gets no second one, and empty text becomes a single CRLF.
    if (!out.endsWith("\r\n"))
        out += "\r\n";
    return out;
}

QString headerSafe(const QString& text)
{
    QString safe = text;
    for (QChar& c : safe) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char(' ');
    }
    return safe;
}

QByteArray encodeHeaderText(const QString& text)
{
    const QString safe = headerSafe(text);
    // Plain text that could be taken for an encoded word is encoded too.
    if (isPrintableAscii(safe) && safe.size() <= 900 && !safe.contains(QLatin1String("=?")))
        return safe.toLatin1();
    return encodedWords(safe);
}

QByteArray encodeMailbox(const QString& address, const QString& name)
{
    const QString safeName = headerSafe(name).trimmed();
    const QByteArray angle = "<" + headerSafe(address).toUtf8() + ">";
    if (safeName.isEmpty())
        return angle;
    if (isPrintableAscii(safeName) && !safeName.contains(QLatin1String("=?"))) {
        QByteArray quoted = safeName.toLatin1();
        // Backslashes are doubled before the quotes are escaped, or the backslash put before a
        // quote would be doubled as well.
        quoted.replace('\\', "\\\\");
        quoted.replace('"', "\\\"");
        return "\"" + quoted + "\" " + angle;
    }
    return encodedWords(safeName) + " " + angle;
}

QByteArray encodeParameter(const char* parameter, const QString& value)
{
    const QString safe = headerSafe(value);
    if (isPrintableAscii(safe) && !safe.contains(QLatin1Char('"')) && !safe.contains(QLatin1Char('\\')))
        return QByteArray(parameter) + "=\"" + safe.toLatin1() + "\"";
    // RFC 2231 form: the charset, an empty language between the two apostrophes, then
    // percent-encoded UTF-8, where é is %C3%A9.
    return QByteArray(parameter) + "*=UTF-8''" + safe.toUtf8().toPercentEncoding();
}

QByteArray dotStuffed(const QByteArray& data)
{
    QByteArray out;
    out.reserve(data.size() + data.size() / 64 + 4);
    bool lineStart = true;
    for (int i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (c == '\r' || c == '\n') {
            // Skips the LF of a CRLF pair so that it counts as one line break.
            if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n')
                ++i;
            out += "\r\n";
            lineStart = true;
            continue;
        }
        // A line holding just "." goes out as ".."; the receiver takes the first dot off again.
        if (lineStart && c == '.')
            out += '.';
        out += c;
        lineStart = false;
    }
    if (!lineStart)
        out += "\r\n";
    return out;
}

} // namespace nMimeEncoding
