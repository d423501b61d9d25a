#include "SystemManager/Core/ChannelName.h"

#include <QtCore/QStringList>
#include <QtCore/QVector>

namespace nChannelName {

bool Storable(uint codePoint)
{
    // Latin-1 without its two blocks of control codes.
    return (codePoint >= 0x20 && codePoint < 0x7F) || (codePoint >= 0xA0 && codePoint <= 0xFF);
}

QString Refusal(const QString& text)
{
    QStringList refused;
    // By code point, so that a character written as two UTF-16 units is named whole.
    for (const uint codePoint : text.toUcs4()) {
        if (Storable(codePoint))
            continue;
        const QString character = QStringLiteral("\"%1\"").arg(QString::fromUcs4(&codePoint, 1));
        if (!refused.contains(character))
            refused.append(character);
    }
    if (refused.isEmpty())
        return QString();
    return QStringLiteral("The unit cannot store %1").arg(refused.join(QLatin1Char(' ')));
}

QString Note(const QString& text)
{
    const QString refusal = Refusal(text);
    return refusal.isEmpty() ? QStringLiteral("%1 of %2 characters").arg(text.size()).arg(kMaxLength) : refusal;
}

} // namespace nChannelName
