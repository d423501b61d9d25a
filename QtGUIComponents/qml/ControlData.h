#pragma once

#include <QtCore/QFlags>

/// What a user control may do beyond being moved, shared by the widget and the QML controls. So
/// far only the flags a control takes at construction; a plain value, any thread.
class cControlData
{
public:
    enum ControlFlags {
        /// The control can be attached to an external controller.
        EXTERNAL_CONTROL_ALLOWED = 1,
        /// The control is shown as attached while it is dragged (only without the flag above).
        DISPLAY_CONNECTED_WHILE_DRAGGING = 2,
    };
    using tControlFlags = QFlags<ControlFlags>;

    virtual ~cControlData() = default;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(cControlData::tControlFlags)
