#pragma once

#include "Common/IPControllers/LCDScreenTypes.h"
#include "VNNet/Core/VNTypes.h"

#include <memory>

class cLCDScreenNetObject;

/// Draws one remote-controller LCD: owns the screen's networked object, which decodes the LCD
/// messages and calls these operations on the Syscall thread. A driver that draws on another
/// thread hands the values over itself. Made and deleted on the Syscall thread or under the
/// poll lock, as its networked object is.
class cLCDScreenDriverBase
{
public:
    /// Registers the screen object under name.
    explicit cLCDScreenDriverBase(const char* name);
    virtual ~cLCDScreenDriverBase();
    cLCDScreenDriverBase(const cLCDScreenDriverBase&) = delete;
    cLCDScreenDriverBase& operator=(const cLCDScreenDriverBase&) = delete;

    virtual void SetBorderColour(eIPCtlrLCDBacklightColours colour) = 0;
    virtual void SetMixSendColour(eIPCtlrLCDBacklightColours colour) = 0;
    virtual void SetNorthWidgetType(eLCDNorthWidgetType type) = 0;
    virtual void SetNorthButtonImages(eLCDButtonImages off, eLCDButtonImages on) = 0;
    virtual void SetNorthButtonText(const char* text) = 0;
    virtual void SetNorthButtonWidgetState(bool on) = 0;
    virtual void SetNorthTextWidgetText(const char* text) = 0;
    virtual void SetMidAreaText1(const char* text) = 0;
    virtual void SetMidAreaText2(const char* text) = 0;
    virtual void SetEastWidgetType(eLCDEastWidgetType type) = 0;
    virtual void SetEastFaderWidgetValue(UBYTE value) = 0;
    virtual void SetEastMeterWidgetValue(UBYTE value) = 0;
    virtual void SetSouthWidgetType(eLCDSouthWidgetType type) = 0;
    virtual void SetSouthButtonImages(eLCDButtonImages off, eLCDButtonImages on) = 0;
    virtual void SetSouthButtonText(const char* text) = 0;
    virtual void SetSouthButtonWidgetState(bool on) = 0;
    virtual void SetSouthGainWidgetValue(UBYTE value) = 0;
    virtual void SetSouthPanWidgetValue(SBYTE value) = 0;
    virtual void SetSouthTextWidgetTextAlign(eTextHAlign alignment) = 0;
    virtual void SetSouthTextWidgetText(const char* text) = 0;

    /// Only while HasNetObject.
    cLCDScreenNetObject& NetObject() { return *mNetObject; }
    bool HasNetObject() const { return mNetObject != nullptr; }

protected:
    /// Deletes the screen object before the driver goes (its name leaves the registry at once);
    /// nothing calls the driver afterwards. Syscall thread or under the poll lock.
    void DestroyNetObject();

private:
    std::unique_ptr<cLCDScreenNetObject> mNetObject;
};
