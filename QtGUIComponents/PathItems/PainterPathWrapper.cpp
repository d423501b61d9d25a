/*
 * Stores the new curve before signalling, so directly connected slots read it.
 */
#include "QtGUIComponents/PathItems/PainterPathWrapper.h"

void QPainterPathWrapper::setPainterPath(const QPainterPath& path)
{
    mPath = path;
    emit painterPathChanged();
}
