#pragma once

#include <QtCore/QString>

/// The names a unit keeps for its inputs, zones and groups: at most kMaxLength characters, each one
/// byte of Latin-1, the encoding the names go to the unit in (a character outside it would reach
/// the unit, and come back after a reconnect, as "?"). Pure functions; any thread.
namespace nChannelName {

constexpr int kMaxLength = 8;

/// A printable Latin-1 character.
bool Storable(uint codePoint);
/// Empty when the unit can keep every character of text; else the short message that refuses it,
/// naming each character it cannot keep once, in the order typed.
QString Refusal(const QString& text);
/// What a name field shows under the text being typed: the refusal, or how much of the longest
/// name the unit keeps it takes ("5 of 8 characters").
QString Note(const QString& text);

} // namespace nChannelName
