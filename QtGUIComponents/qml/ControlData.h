#pragma once

#include <QtCore/QFlags>

class cExternalControllerManagerBase;
struct sControlSettings;

/// What a user control may do beyond being moved, shared by the widget and the QML controls: the
/// flags a control takes and the external-controller manager it asks, kept in one settings record
/// that many controls share (not owned; it outlives them). Copying copies the pointer. A plain
/// value; its record is read on the GUI thread.
class cControlData
{
public:
    enum ControlFlags
    {
        /// The control can be attached to an external controller.
        EXTERNAL_CONTROL_ALLOWED = 1,
        /// The control is shown as attached while it is dragged (only without the flag above).
        DISPLAY_CONNECTED_WHILE_DRAGGING = 2,
    };
    using tControlFlags = QFlags<ControlFlags>;

    explicit cControlData(const sControlSettings* settings = nullptr)
        : mSettings(settings)
    {
    }
    virtual ~cControlData() = default;
    cControlData(const cControlData&) = default;
    cControlData& operator=(const cControlData&) = default;

    const sControlSettings* Settings() const { return mSettings; }
    /// The record's manager; null without a record or manager (no external control then).
    inline cExternalControllerManagerBase* Manager() const;
    /// The record's flags; none without a record.
    inline tControlFlags Flags() const;

private:
    const sControlSettings* mSettings;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(cControlData::tControlFlags)

/// The settings a group of controls shares.
struct sControlSettings
{
    /// Null: no external control.
    cExternalControllerManagerBase* mExternalControllerManager = nullptr;
    cControlData::tControlFlags mControlFlags;
};

cExternalControllerManagerBase* cControlData::Manager() const
{
    return mSettings ? mSettings->mExternalControllerManager : nullptr;
}

cControlData::tControlFlags cControlData::Flags() const
{
    return mSettings ? mSettings->mControlFlags : tControlFlags();
}
