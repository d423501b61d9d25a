/*
 * Copies the wrapper's painter path into the element and adds that copy to the shape being built.
 * A change travels from painterPathChanged through updatePathFromWrapper to setPathInternal, which
 * stores it and emits changed().
 */
#include "QtGUIComponents/PathItems/QuickPathPainterPath.h"

#include "QtGUIComponents/PathItems/PainterPathWrapper.h"

QQuickPathPainterPath::QQuickPathPainterPath(QObject* parent)
    : QQuickCurve(parent)
{
}

void QQuickPathPainterPath::addToPath(QPainterPath& path, const QQuickPathData&)
{
    // Joins with a line from the path's current end to the first point of mPath, instead of
    // starting a separate subpath.
    path.connectPath(mPath);
}

void QQuickPathPainterPath::setPath(QPainterPathWrapper* wrapper)
{
    if (wrapper == mWrapper)
        return;
    if (mWrapper)
        disconnect(mWrapper, &QPainterPathWrapper::painterPathChanged, this,
                   &QQuickPathPainterPath::updatePathFromWrapper);
    mWrapper = wrapper;
    if (mWrapper)
        connect(mWrapper, &QPainterPathWrapper::painterPathChanged, this,
                &QQuickPathPainterPath::updatePathFromWrapper);
    updatePathFromWrapper();
    emit pathChanged();
}

void QQuickPathPainterPath::updatePathFromWrapper()
{
    if (mWrapper)
        setPathInternal(mWrapper->painterPath());
}

void QQuickPathPainterPath::setPathInternal(const QPainterPath& path)
{
    // An equal path would rebuild the whole shape for nothing.
    if (path == mPath)
        return;
    // Stored before the signal, as a directly connected slot may read mPath at once.
    mPath = path;
    emit changed();
}
