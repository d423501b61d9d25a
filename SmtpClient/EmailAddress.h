#pragma once

#include <QtCore/QString>

/// One mailbox of a message: an address and an optional display name. Owned by the caller, which
/// keeps it alive while a MimeMessage refers to it.
class EmailAddress
{
public:
    EmailAddress() = default;
    EmailAddress(const QString& address, const QString& name = QString());

    void setAddress(const QString& address) { mAddress = address; }
    void setName(const QString& name) { mName = name; }
    const QString& getAddress() const { return mAddress; }
    const QString& getName() const { return mName; }

    /// Whether the address can stand between '<' and '>' on an SMTP command line: no CR, LF, other
    /// control character, '<' or '>' (outside input must never add a command or a recipient).
    static bool isSafeAddress(const QString& address);

private:
    QString mAddress;
    QString mName;
};
