/*
 * Converts between message text and byte lists, in numeric or plain form. ReadNumbers splits and
 * parses the numeric form, and Verify uses its error position and count to check a text against a
 * limit. ListToText joins with commas, which ReadNumbers takes as separators, so a byte list
 * survives the round trip in the same base.
 */
#include "SystemManager/Core/MessageText.h"

namespace nMessageText {

namespace {

bool IsBlank(QChar c)
{
    return c == QLatin1Char(' ');
}

bool IsSeparator(QChar c)
{
    return IsBlank(c) || c == QLatin1Char(',');
}

} // namespace

QList<int> ReadNumbers(const QString& text, int base, int* errorPosition)
{
    QList<int> numbers;
    int error = -1;
    const int n = text.size();
    int p = 0;
    while (true) {
        while (p < n && IsBlank(text[p]))
            ++p;
        if (p >= n)
            break;
        QString token;
        while (p < n && !IsSeparator(text[p])) {
            // Outside Latin-1 the character is no digit in any base: it spoils the token.
            token.append(text[p].unicode() > 0xFF ? QChar(0) : text[p]);
            ++p;
        }
        // A separator straight after another gives an empty token, which is passed over: "1,,2"
        // reads as 1 and 2.
        if (!token.isEmpty()) {
            bool ok = false;
            const int value = token.toInt(&ok, base);
            // The cast makes negative numbers fail the range test as well. In "12 300 5" with base
            // 10, 300 ends at the blank, so error becomes 6.
            if (!ok || unsigned(value) > 255u)
                error = p < n ? p : n - 1;
            numbers.append(ok ? value : 0);
        }
        if (p < n)
            ++p; // the blank or comma that ended the token
    }
    if (errorPosition)
        *errorPosition = error;
    return numbers;
}

int Verify(const QString& text, int base, int limit)
{
    int error = -1;
    const QList<int> numbers = ReadNumbers(text, base, &error);
    if (error == -1 && numbers.size() > limit)
        return -limit;
    return error;
}

bool VerifyPlain(const QString& text, int limit)
{
    return text.toLatin1().size() <= limit;
}

QList<int> PlainToList(const QString& text)
{
    QList<int> bytes;
    for (char c : text.toLatin1())
        bytes.append(int(static_cast<unsigned char>(c)));
    return bytes;
}

QString ListToText(const QList<int>& list, int base)
{
    QString text;
    for (int i = 0; i < list.size(); ++i) {
        if (i > 0)
            text.append(QLatin1Char(','));
        // In base 16, 10 becomes "0A" while 16 is already "10".
        if (list[i] < base)
            text.append(QLatin1Char('0'));
        text.append(QString::number(list[i], base).toUpper());
    }
    return text;
}

QString ListToPlain(const QList<int>& list)
{
    QString text;
    for (int entry : list)
        text.append(QChar(ushort(entry & 0xFF)));
    return text;
}

} // namespace nMessageText
