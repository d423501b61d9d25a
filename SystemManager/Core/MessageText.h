#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

/// The text forms of a user-defined MIDI or custom IP message: numbers in base 16 or 10
/// separated by blanks and commas, or plain Latin-1 text; checks and conversions to and from the
/// byte list. Plain functions; any thread.
namespace nMessageText {

constexpr int kMIDILimit = 50;
constexpr int kCustomIPLimit = 50;
constexpr int kPresetCustomIPLimit = 1000;

/// The numbers of a number text. errorPosition (when given) gets the position of the character
/// that ended the last invalid number (not a number in base, or above 255), else -1.
QList<int> ReadNumbers(const QString& text, int base, int* errorPosition = nullptr);
/// -1 when valid; minus limit when valid but longer than limit; else the position of the last
/// invalid number.
int Verify(const QString& text, int base, int limit);
/// Whether the text's Latin-1 form has at most limit bytes.
bool VerifyPlain(const QString& text, int limit);
/// The text's Latin-1 bytes ("?" for a character outside Latin-1).
QList<int> PlainToList(const QString& text);
/// The entries in base, upper case, comma separated, each below base with a leading "0".
QString ListToText(const QList<int>& list, int base);
/// Each entry's low byte as a Latin-1 character.
QString ListToPlain(const QList<int>& list);

} // namespace nMessageText
