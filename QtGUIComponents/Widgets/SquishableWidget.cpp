/*
 * Implements the naming rules of the widget base: dynamic names are composed from a base and an
 * index, then pass through the prefix-dropping setObjectName.
 */
#include "QtGUIComponents/Widgets/SquishableWidget.h"

cSquishableWidget::cSquishableWidget(QWidget* parent, bool squishable)
    : QWidget(parent)
    , mSquishable(squishable)
{
}

cSquishableWidget::~cSquishableWidget() = default;

void cSquishableWidget::SetDynamicName(QString base, UBYTE index)
{
    mDynamicBaseName = base;
    mDynamicWidget = true;
    // Base mBand with index 3 gives the object name Band3, while DynamicBaseName keeps mBand.
    setObjectName(QStringLiteral("%1%2").arg(base).arg(index));
}

void cSquishableWidget::setObjectName(const QString& name)
{
    // Just one letter is dropped, whatever follows it: meter becomes eter.
    if (!name.isEmpty() && (name.at(0) == QLatin1Char('m') || name.at(0) == QLatin1Char('c')))
        QObject::setObjectName(name.mid(1));
    else
        QObject::setObjectName(name);
}

const QStringList& cSquishableWidget::IllegalObjectNameStrings()
{
    static const QStringList strings{QStringLiteral("\n"), QStringLiteral("'"), QStringLiteral("\\")};
    return strings;
}

void cSquishableWidget::ClearObjectNameIllegalChars(QString& name)
{
    for (const QString& illegal : IllegalObjectNameStrings())
        name.remove(illegal, Qt::CaseSensitive);
}
