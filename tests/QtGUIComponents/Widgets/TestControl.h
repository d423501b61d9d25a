#pragma once

#include "QtGUIComponents/Widgets/UserControl.h"

#include <QtCore/QStringList>

namespace vntest {

/// The least control that can be built on cUserControl: it keeps the position it is given and
/// records the gestures it receives ("Begin(3,4)").
class cTestControl : public cUserControl
{
    Q_OBJECT

public:
    explicit cTestControl(cControlData::tControlFlags flags = {}, QWidget* parent = nullptr)
        : cUserControl(flags, parent)
    {
    }

    void SetCurrentPos(float position) override
    {
        StorePosition(position);
        emit PositionChanged(CurrentPosition());
    }
    void UpdateToPos(float position) override { StorePosition(position); }

    void BeginGesture(QPoint p) override { Record("Begin", p); }
    void UpdateGesture(QPoint p) override { Record("Update", p); }
    void EndGesture(QPoint p) override { Record("End", p); }

    /// The gestures since the last call.
    QStringList TakeGestures()
    {
        QStringList taken;
        taken.swap(mGestures);
        return taken;
    }

    using cUserControl::SetDragging;

private:
    void Record(const char* what, QPoint p)
    {
        mGestures << QStringLiteral("%1(%2,%3)").arg(QLatin1String(what)).arg(p.x()).arg(p.y());
    }

    QStringList mGestures;
};

} // namespace vntest
