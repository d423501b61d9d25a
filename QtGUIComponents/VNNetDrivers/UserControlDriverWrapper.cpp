/*
 * Gives a widget control one driver object and passes links, posted values and range queries on to
 * it. Init builds the driver for the constructors that take a format and keeps it under two views:
 * a typed pointer for the calls and mValueInterpreter for signals and deletion. Value changes come
 * back from the interpreter through ValueChanged to ValueChangedSignal. The driver dies in
 * DeleteDriver, called by the destructor or by the widget's announcement, whichever comes first.
 */
#include "QtGUIComponents/VNNetDrivers/UserControlDriverWrapper.h"

#include "QtGUIComponents/VNNetDrivers/NonLinearContCntrDriver.h"
#include "QtGUIComponents/VNNetDrivers/UserControlCCDrivers.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"

// The control becomes the parent but is not told the type, because that happens in Init, which
// does not run here.
cUserControlDriverWrapper::cUserControlDriverWrapper(cUserControl* control,
                                                     cUserControl::eContinuousControllerType type)
    : QObject(control)
    , mType(type)
{
}

cUserControlDriverWrapper::cUserControlDriverWrapper(const cVNCCFormat* format, cUserControl* control, const char* name,
                                                     UWORD lower, UWORD upper, bool levelType,
                                                     cExternalControllerManagerBase* manager,
                                                     cUserControl::eContinuousControllerType type)
    : QObject(control)
    , mType(type)
{
    Init(format, control, name, lower, upper, levelType, nullptr, manager);
}

cUserControlDriverWrapper::cUserControlDriverWrapper(const cVNCCFormat* format, cUserControl* control, const char* name,
                                                     const cNonLinearLookup* lookup,
                                                     cExternalControllerManagerBase* manager)
    : QObject(control)
    , mType(cUserControl::NON_LINEAR)
{
    // The zero bounds and the false flag only fill the shared signature: the NON_LINEAR branch
    // uses the lookup instead.
    Init(format, control, name, 0, 0, false, lookup, manager);
}

cUserControlDriverWrapper::~cUserControlDriverWrapper()
{
    // Needed because the driver has no QObject parent to delete it. After the widget's
    // announcement the pointer is already null and this does nothing.
    DeleteDriver();
}

void cUserControlDriverWrapper::Init(const cVNCCFormat* format, cUserControl* control, const char* name, UWORD lower,
                                     UWORD upper, bool levelType, const cNonLinearLookup* lookup,
                                     cExternalControllerManagerBase* manager)
{
    if (!control) {
        DEBUG_ERR_TRACE("Driver wrapper without a control");
        return;
    }
    // Set before a driver is chosen, so the control carries the type even when no case below
    // matches.
    control->SetContinuousControllerType(mType);
    cVNCCValueInterpreterQObject* interpreter = nullptr;
    {
        // The driver makes a networked object: the Syscall thread must not reach it half made.
        cPollLockGuard lock;
        // At most one of mDriver and mNonLinearDriver gets set, and the forwarding methods rely on
        // that to pick their target.
        switch (mType) {
        case cUserControl::DELTA: {
            auto* driver =
                new cUserControlCCDeltaDriverQObject(format, control, name, lower, upper, levelType, manager);
            mDriver = driver;
            interpreter = driver;
            break;
        }
        case cUserControl::LINEAR: {
            auto* driver = new cUserControlCCDriverQObject(format, control, name, lower, upper, levelType, manager);
            mDriver = driver;
            interpreter = driver;
            break;
        }
        case cUserControl::NON_LINEAR: {
            auto* driver = new cUserControlNonLinearCCDriverQObject(format, control, name, lookup, manager);
            mNonLinearDriver = driver;
            interpreter = driver;
            break;
        }
        case cUserControl::DELAYED: {
            auto* driver =
                new cUserControlDelayedCCDeltaDriverQObject(format, control, name, lower, upper, levelType, manager);
            mDriver = driver;
            interpreter = driver;
            break;
        }
        default: break;
        }
    }
    if (!interpreter)
        return;
    // The wrapper owns the driver, not the widget.
    interpreter->setParent(nullptr);
    mValueInterpreter = interpreter;
    // The slot is virtual, so an override of ValueChanged in a derived class is the one that runs.
    connect(interpreter, &cValueInterpreterQObject::ValueChanged, this, &cUserControlDriverWrapper::ValueChanged);
    // The direct connection runs DeleteDriver inside the widget's emit. A queued call would come
    // only after the emit had returned, when the widget may already be gone.
    connect(control, &cUserControl::AboutToBeDeleted, this, &cUserControlDriverWrapper::UserControlAboutToBeDeleted,
            Qt::DirectConnection);
}

void cUserControlDriverWrapper::DeleteDriver()
{
    if (!mValueInterpreter)
        return;
    // One object: the interpreter is the driver seen as a QObject.
    cValueInterpreterQObject* driver = mValueInterpreter;
    // Cleared before the delete, so a call that comes in while the driver is being destroyed finds
    // no driver, and a second DeleteDriver returns at the top.
    mValueInterpreter = nullptr;
    mDriver = nullptr;
    mNonLinearDriver = nullptr;
    cPollLockGuard lock;
    delete driver;
}

void cUserControlDriverWrapper::UserControlAboutToBeDeleted()
{
    // Child cleanup in QObject's destructor would be too late for this: by then the cUserControl
    // part of the widget no longer exists.
    DeleteDriver();
}

void cUserControlDriverWrapper::ValueChanged()
{
    emit ValueChangedSignal();
}

void cUserControlDriverWrapper::LinkRange(const char* source, UWORD parameter, UBYTE remove)
{
    // Tests the type and not the pointer, so the misuse is traced even after the driver has been
    // deleted.
    if (mType == cUserControl::NON_LINEAR)
        DEBUG_ERR_TRACE("LinkRange called for NON_LINEAR");
    else if (mDriver)
        mDriver->LinkRange(source, parameter, remove);
}

void cUserControlDriverWrapper::ReverseLinkRange(const char* destination, UWORD parameter, UBYTE remove)
{
    if (mType == cUserControl::NON_LINEAR)
        DEBUG_ERR_TRACE("LinkRange called for NON_LINEAR");
    else if (mDriver)
        mDriver->ReverseLinkRange(destination, parameter, remove);
}

void cUserControlDriverWrapper::Link(const char* source, UWORD parameter, UBYTE remove, bool bidirectional)
{
    // Both driver kinds can link a single parameter, so the pointers alone decide; with neither
    // set the call is dropped.
    if (mNonLinearDriver)
        mNonLinearDriver->Link(source, parameter, remove, bidirectional);
    else if (mDriver)
        mDriver->Link(source, parameter, remove, bidirectional);
}

void cUserControlDriverWrapper::ReverseLink(const char* destination, UWORD parameter, UBYTE remove, bool bidirectional)
{
    if (mNonLinearDriver)
        mNonLinearDriver->ReverseLink(destination, parameter, remove, bidirectional);
    else if (mDriver)
        mDriver->ReverseLink(destination, parameter, remove, bidirectional);
}

UWORD cUserControlDriverWrapper::GetControllerRangeLower() const
{
    if (mNonLinearDriver)
        return mNonLinearDriver->GetControllerRangeLower();
    return mDriver ? mDriver->GetMinimum() : 0;
}

UWORD cUserControlDriverWrapper::GetControllerRangeUpper() const
{
    if (mNonLinearDriver)
        return mNonLinearDriver->GetControllerRangeUpper();
    return mDriver ? mDriver->GetMaximum() : 0;
}

void cUserControlDriverWrapper::PostContinuousControllerValue(UWORD value)
{
    if (mType == cUserControl::NON_LINEAR)
        DEBUG_ERR_TRACE("PostContinuousControllerValue called for NON_LINEAR");
    else if (mDriver)
        mDriver->PostContinuousControllerValue(value);
}

void cUserControlDriverWrapper::PostContinuousControllerRangeAndValue(UWORD lower, UWORD upper, UWORD value)
{
    if (mType == cUserControl::NON_LINEAR)
        DEBUG_ERR_TRACE("PostContinuousControllerRangeAndValue called for NON_LINEAR");
    else if (mDriver)
        mDriver->PostContinuousControllerRangeAndValue(lower, upper, value);
}

cNetObject* cUserControlDriverWrapper::GetAudioObject() const
{
    if (mNonLinearDriver)
        return mNonLinearDriver->GetAudioObject();
    return mDriver ? mDriver->GetAudioObject() : nullptr;
}
