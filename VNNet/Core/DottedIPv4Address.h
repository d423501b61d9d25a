#pragma once

#include <QtCore/QString>
#include <QtCore/QtGlobal>

/// The one check of a typed or received IPv4 address, used wherever such a text reaches a
/// connection, a unit's settings or its start-up script. Pure functions, any thread.
namespace nAddressCheck {

/// Reads text as a plain dotted IPv4 address: exactly four decimal parts of one to three digits,
/// each 0 to 255, and nothing else: no blanks or line breaks around it, no signs, and none of the
/// short, hexadecimal or octal forms other parsers accept ("10.1", "0x1.2.3.4"), which would name
/// an address the user did not type. A leading zero is decimal ("010" is 10). False, with address
/// untouched, for anything else.
bool ParseDottedIPv4(const QString& text, quint32& address);
bool IsDottedIPv4Address(const QString& text);
/// As above for a zero-terminated Latin-1 text; false for a null pointer.
bool IsDottedIPv4Address(const char* text);

/// As ParseDottedIPv4, and no part with a leading zero ("0" itself is fine): for the texts that
/// a unit's start-up script hands to tools which read "010" as octal 8.
bool ParseCanonicalDottedIPv4(const QString& text, quint32& address);
bool IsCanonicalDottedIPv4Address(const char* text);

} // namespace nAddressCheck
