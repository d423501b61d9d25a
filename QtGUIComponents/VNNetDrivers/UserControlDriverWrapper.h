#pragma once

#include "QtGUIComponents/Widgets/UserControl.h"

#include "VNNet/Core/VNTypes.h"

#include <QtCore/QObject>

class cContinuousControllerDriver;
class cExternalControllerManagerBase;
class cNetObject;
class cNonLinearContCntrDriver;
class cNonLinearLookup;
class cValueInterpreterQObject;
class cVNCCFormat;

/// Binds one widget control to a parameter through the driver its controller type asks for
/// (delta, plain, non-linear or delayed), owns that driver and deletes it, under the poll lock,
/// when the widget announces its deletion. A child of the widget; GUI thread. Without a driver
/// (another type, or once the widget is going) the links and posts do nothing and the readings
/// are null or 0.
class cUserControlDriverWrapper : public QObject
{
    Q_OBJECT

public:
    /// Only the type: no driver.
    cUserControlDriverWrapper(cUserControl* control, cUserControl::eContinuousControllerType type);
    cUserControlDriverWrapper(const cVNCCFormat* format, cUserControl* control, const char* name, UWORD lower,
                              UWORD upper, bool levelType, cExternalControllerManagerBase* manager,
                              cUserControl::eContinuousControllerType type);
    /// A NON_LINEAR control over the lookup's entries.
    cUserControlDriverWrapper(const cVNCCFormat* format, cUserControl* control, const char* name,
                              const cNonLinearLookup* lookup, cExternalControllerManagerBase* manager);
    ~cUserControlDriverWrapper() override;

    void LinkRange(const char* source, UWORD parameter, UBYTE remove);
    void ReverseLinkRange(const char* destination, UWORD parameter, UBYTE remove);
    void Link(const char* source, UWORD parameter, UBYTE remove, bool bidirectional);
    void ReverseLink(const char* destination, UWORD parameter, UBYTE remove, bool bidirectional);
    UWORD GetControllerRangeLower() const;
    UWORD GetControllerRangeUpper() const;
    /// Poll lock held, as the driver's posts ask.
    void PostContinuousControllerValue(UWORD value);
    void PostContinuousControllerRangeAndValue(UWORD lower, UWORD upper, UWORD value);
    cNetObject* GetAudioObject() const;
    cValueInterpreterQObject* GetValueInterpreter() const { return mValueInterpreter; }

    cUserControl::eContinuousControllerType Type() const { return mType; }
    cContinuousControllerDriver* ContinuousControllerDriver() const { return mDriver; }
    cNonLinearContCntrDriver* NonLinearDriver() const { return mNonLinearDriver; }

signals:
    void ValueChangedSignal();

protected slots:
    virtual void ValueChanged();

private slots:
    void UserControlAboutToBeDeleted();

private:
    void Init(const cVNCCFormat* format, cUserControl* control, const char* name, UWORD lower, UWORD upper,
              bool levelType, const cNonLinearLookup* lookup, cExternalControllerManagerBase* manager);
    /// Deletes the driver, once, under the poll lock.
    void DeleteDriver();

    cUserControl::eContinuousControllerType mType;
    cContinuousControllerDriver* mDriver = nullptr;
    cNonLinearContCntrDriver* mNonLinearDriver = nullptr;
    // The driver seen as its interpreter: cleared with it.
    cValueInterpreterQObject* mValueInterpreter = nullptr;
};
