#pragma once

#include <QtCore/QObject>
#include <QtGui/QPainterPath>

/// A painter path with a change signal, through which a graph hands one of its curves to QML.
/// A QObject child of the graph that fills it; GUI thread.
class QPainterPathWrapper : public QObject
{
    Q_OBJECT

public:
    explicit QPainterPathWrapper(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    const QPainterPath& painterPath() const { return mPath; }
    /// Always signals, also for an equal path: the path elements compare for themselves.
    void setPainterPath(const QPainterPath& path);

signals:
    void painterPathChanged();

private:
    QPainterPath mPath;
};
