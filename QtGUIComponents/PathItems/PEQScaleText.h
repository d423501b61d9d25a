#pragma once

#include "QtGUIComponents/QObjectCppOwned.h"

#include <QtCore/QPointF>
#include <QtCore/QString>

/// One axis label of a graph: its text and where QML centres it. Owned by the graph that made
/// it; GUI thread.
class cPEQScaleText : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(QString scaleText READ scaleText NOTIFY scaleTextChanged)
    Q_PROPERTY(QPointF position READ position NOTIFY positionChanged)

public:
    cPEQScaleText(const QString& text, const QPointF& position, QObject* parent = nullptr)
        : cQObjectCppOwned(parent)
        , mText(text)
        , mPosition(position)
    {
    }

    QString scaleText() const { return mText; }
    QPointF position() const { return mPosition; }

signals:
    void scaleTextChanged();
    void positionChanged();

private:
    QString mText;
    QPointF mPosition;
};
