/*
 * Builds one driver per key and LED, links them to the unit's panel, and rebuilds the panel's
 * picture from rectangles of pixels. Records of both screen methods are drawn into mWork on the
 * Syscall thread; one of kScreen then publishes a copy as mDisplayed, which screen() hands out
 * under the mutex. Viewers therefore see only published pictures, not one being drawn. Teardown
 * starts by leaving the registry, then releases the drivers, then the object itself.
 */
#include "SystemManager/FrontPanel/FrontPanelBackend.h"

#include "QtGUIComponents/VNNetDrivers/QtSwitchDrivers.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

#include <QtQml/QQmlEngine>

#include <algorithm>
#include <cstdio>
#include <string>

cFrontPanelBackend::cFrontPanelBackend(cConnectedUnit& unit, QObject* parent)
    : cQObjectCppOwned(parent)
    , cNetObject(kName, kNumberOfParameters, false, false)
    , mSwitches(new cQmlObjectListModel<cQtBooleanSwitchDriver>(this))
    , mLEDs(new cQmlObjectListModel<cQtIntegerSwitchDriver>(this))
{
    // Keeps the QML engine's garbage collector from deleting an object that C++ owns.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    mUp = new cQtBooleanSwitchDriver("SM Front Panel Switch Up", kReadDivider, true, this);
    mDown = new cQtBooleanSwitchDriver("SM Front Panel Switch Down", kReadDivider, true, this);
    mSelect = new cQtBooleanSwitchDriver("SM Front Panel Switch Select", kReadDivider, true, this);
    // A negative count is treated as none: both lists stay empty and only Up, Down and Select
    // exist.
    const int keys = std::max(0, unit.FrontPanelSwitchesAndLEDs());
    char name[64];
    for (int key = 1; key <= keys; ++key) {
        std::snprintf(name, sizeof name, "SM Front Panel Switch %d", key);
        mSwitches->append(new cQtBooleanSwitchDriver(name, kReadDivider, true, this));
        std::snprintf(name, sizeof name, "SM Front Panel LED %d", key);
        mLEDs->append(new cQtIntegerSwitchDriver(name, kReadDivider, true, this));
    }
    // A click shorter than a tick is one press at the panel, as a hand on its keys makes it.
    for (cQtBooleanSwitchDriver* key : {mUp, mDown, mSelect})
        key->SetMomentary(true);
    for (int i = 0; i < mSwitches->count(); ++i)
        mSwitches->at(i)->SetMomentary(true);
    // DecodeRecord writes whole QRgb values into the scan lines, so the format must have 32 bits
    // per pixel.
    mWork = QImage(kWidth, kHeight, QImage::Format_RGB32);
    // Dark until the first records arrive.
    mWork.fill(0u);
    // Comes last because it links the drivers created above and takes the number of keys from the
    // filled list.
    CreateAssignments(unit);
}

cFrontPanelBackend::~cFrontPanelBackend()
{
    cPollLockGuard lock;
    Unregister();
}

void cFrontPanelBackend::CreateAssignments(cConnectedUnit& unit)
{
    const std::string panel = unit.ConnectedUnitPath(kUnitPanelName);
    mUp->Link(unit.ConnectedUnitPath("Unit Front Panel Up Switch").c_str(), 4096, 0, 1, true);
    mDown->Link(unit.ConnectedUnitPath("Unit Front Panel Down Switch").c_str(), 4096, 0, 1, true);
    mSelect->Link(unit.ConnectedUnitPath("Unit Front Panel Select Switch").c_str(), 4096, 0, 1, true);
    char name[64];
    // The index counts from 0, the names from 1. Key 0 links to parameter 4099 and "Unit Front
    // Panel LED 01", key 11 to 4110 and LED 12. Sixteen keys reach 4114; the next number, 4115, is
    // already the first screen method.
    for (int key = 0; key < mSwitches->count(); ++key) {
        // Straight to the panel's soft key, so that a press stays until the button is released.
        mSwitches->at(key)->Link(panel.c_str(), UWORD(kSoftSwitch + key), 0, 1, true);
        std::snprintf(name, sizeof name, "Unit Front Panel LED %02d", key + 1);
        mLEDs->at(key)->Link(unit.ConnectedUnitPath(name).c_str(), 4096, 0, 1, true);
    }
    // The screen as datagrams; the sync on the second half makes the panel send its whole screen.
    LinkScreen(panel, kScreenFirstHalf, false);
    LinkScreen(panel, kScreen, true);
}

// The parameter number is the same at both ends, so EntrypointMessage can tell the two kinds of
// record apart by method alone.
void cFrontPanelBackend::LinkScreen(const std::string& panel, UWORD method, bool sync)
{
    sParameterLinkingCommand command;
    command.SourceParam = method;
    command.DestParam = method;
    command.DataGram = 1;
    command.Sync = sync ? 1 : 0;
    command.SetSourcePath(panel.c_str());
    command.SetDestinationPath(kName);
    gSystemBuilder->AddLinkCommandToList(command, false);
}

bool cFrontPanelBackend::DecodeRecord(const cVNNetMessage& message, QImage& image)
{
    const int length = message.GetLength();
    if (length < 4) {
        DEBUG_ERR_TRACE("SM Front Panel: screen record of %d bytes refused", length);
        return false;
    }
    // All four values are unsigned bytes, 0 to 255, so the drawing loop needs no test for negative
    // positions.
    const int x = message.GetDataBufferUBYTE(0);
    const int y = message.GetDataBufferUBYTE(1);
    const int w = message.GetDataBufferUBYTE(2);
    const int h = message.GetDataBufferUBYTE(3);
    // Outside input: the pixels are read only when the payload holds exactly the rectangle.
    if (length != 4 + 3 * w * h) {
        DEBUG_ERR_TRACE("SM Front Panel: screen record %d x %d of %d bytes refused (Expected %d)", w, h, length,
                        4 + 3 * w * h);
        return false;
    }
    const UBYTE* pixels = message.GetDataBuffer() + 4;
    // Pixels arrive column by column, top to bottom: for 2 by 3, the first three triples fill the
    // left column. Swapping the loops would scramble the picture.
    for (int i = 0; i < w; ++i) {
        for (int j = 0; j < h; ++j, pixels += 3) {
            const int px = x + i;
            const int py = y + j;
            // The loop header still advances pixels on continue, so clipping does not shift what
            // follows. At x = 158 and w = 4 on a 160-pixel image, the columns 160 and 161 are
            // dropped.
            if (px >= image.width() || py >= image.height())
                continue;
            reinterpret_cast<QRgb*>(image.scanLine(py))[px] = qRgb(pixels[0], pixels[1], pixels[2]);
        }
    }
    return true;
}

void cFrontPanelBackend::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    if (method != kScreenFirstHalf && method != kScreen) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    // A first-half record stops here after drawing. A refused kScreen record stops here too, so
    // the previous picture stays on display.
    if (!DecodeRecord(message, mWork) || method != kScreen)
        return;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // A deep copy, so later records drawn into mWork share no pixels with the published
        // picture.
        mDisplayed = mWork.copy();
    }
    // Emitted after the mutex is released: a directly connected handler that calls screen() would
    // otherwise deadlock on it.
    emit screenChanged();
}

QImage cFrontPanelBackend::screen() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mDisplayed.copy();
}

void cFrontPanelBackend::UnregisterAndDeleteLater()
{
    // First, so no screen record is handled while the drivers are being taken apart.
    Unregister();
    // The casts give the list a single element type, since the drivers share only their base
    // class.
    for (cQtSwitchDriverBase* driver :
         {static_cast<cQtSwitchDriverBase*>(mUp), static_cast<cQtSwitchDriverBase*>(mDown),
          static_cast<cQtSwitchDriverBase*>(mSelect)})
        driver->DestroyDriver();
    for (cQtBooleanSwitchDriver* driver : mSwitches->toList())
        driver->DestroyDriver();
    for (cQtIntegerSwitchDriver* driver : mLEDs->toList())
        driver->DestroyDriver();
    // The destructor runs later from the event loop and calls Unregister once more.
    deleteLater();
}
