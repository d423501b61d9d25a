#pragma once

#include "VNNet/Core/VNTypes.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

/// The base of every drawn widget of the widget set: object names without the member and class
/// prefixes, and the name properties an outside tool reads. GUI thread.
class cSquishableWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool Squishable MEMBER mSquishable)
    Q_PROPERTY(bool SquishNominalParent MEMBER mSquishNominalParent)
    Q_PROPERTY(bool DynamicWidget MEMBER mDynamicWidget)
    Q_PROPERTY(QString DynamicBaseName MEMBER mDynamicBaseName)

public:
    explicit cSquishableWidget(QWidget* parent = nullptr, bool squishable = false);
    ~cSquishableWidget() override;

    /// DynamicBaseName = base, DynamicWidget on, then the object name base followed by index.
    virtual void SetDynamicName(QString base, UBYTE index);
    /// Hides QObject's: a leading lower-case m or c (mGainRotary, cMeter) is dropped.
    virtual void setObjectName(const QString& name);

    /// Removes every newline, apostrophe and backslash.
    static void ClearObjectNameIllegalChars(QString& name);
    /// The strings ClearObjectNameIllegalChars removes, in the order it removes them.
    static const QStringList& IllegalObjectNameStrings();

    bool IsSquishable() const { return mSquishable; }
    bool IsDynamicWidget() const { return mDynamicWidget; }
    const QString& DynamicBaseName() const { return mDynamicBaseName; }

private:
    bool mSquishable;
    bool mSquishNominalParent = false;
    bool mDynamicWidget = false;
    QString mDynamicBaseName;
};
