#pragma once

#include <QtGui/QPainterPath>
#include <QtQuick/private/qquickpath_p.h>

class QPainterPathWrapper;

/// A Qt Quick path element ("PathPainterPath") that draws the path of a QPainterPathWrapper
/// inside a shape, rebuilt whenever the wrapper's path really changes. Made by QML; GUI thread.
class QQuickPathPainterPath : public QQuickCurve
{
    Q_OBJECT
    Q_PROPERTY(QPainterPathWrapper* path READ path WRITE setPath NOTIFY pathChanged)

public:
    explicit QQuickPathPainterPath(QObject* parent = nullptr);

    QPainterPathWrapper* path() const { return mWrapper; }
    const QPainterPath& PathCopy() const { return mPath; }

    void addToPath(QPainterPath& path, const QQuickPathData& data) override;

public slots:
    void setPath(QPainterPathWrapper* wrapper);
    void updatePathFromWrapper();
    void setPathInternal(const QPainterPath& path);

signals:
    void pathChanged();

private:
    QPainterPathWrapper* mWrapper = nullptr;
    QPainterPath mPath;
};
