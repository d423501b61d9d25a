/*
 * Holds an address with its display name and screens addresses for characters that would break an
 * SMTP command.
 */
#include "SmtpClient/EmailAddress.h"

EmailAddress::EmailAddress(const QString& address, const QString& name)
    : mAddress(address)
    , mName(name)
{
}

bool EmailAddress::isSafeAddress(const QString& address)
{
    // An empty address passes, so a caller that needs one must test for that itself.
    for (QChar c : address) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QLatin1Char('<') || c == QLatin1Char('>'))
            return false;
    }
    return true;
}
