#pragma once

#include "QtGUIComponents/QObjectCppOwned.h"

#include <QtCore/QString>
#include <QtGui/QColor>

/// What the setup area writes on one key or rotary of a controller surface: a short text of what
/// the control does on the layer being configured, and the second text the GPIO output row and
/// the LED show. Owned by its unit manager (QObject parent); GUI thread.
class cIPCItemDisplay : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(QColor colour READ colour NOTIFY colourChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(QString altText READ altText NOTIFY textChanged)

public:
    explicit cIPCItemDisplay(QObject* parent)
        : cQObjectCppOwned(parent)
    {
    }

    QColor colour() const { return mColour; }
    QString text() const { return mText; }
    QString altText() const { return mAltText; }
    /// Stores both; the caller emits textChanged once for the pair.
    void SetTexts(const QString& text, const QString& altText)
    {
        mText = text;
        mAltText = altText;
    }

signals:
    void colourChanged();
    void textChanged();

private:
    QColor mColour; // invalid: no control colour is shown yet
    QString mText;
    QString mAltText;
};
