#pragma once

#include "QtGUIComponents/QObjectCppOwned.h"
#include "QtGUIComponents/QmlObjectListModel.h"
#include "VNNet/Core/NetObject.h"

#include <QtGui/QImage>

#include <mutex>

class cConnectedUnit;
class cQtBooleanSwitchDriver;
class cQtIntegerSwitchDriver;

/// "SM Front Panel": the editor's mirror of a 32/16-channel unit's front panel. Drivers for the
/// Up, Down and Select keys and for every soft key and its LED, linked to the unit's panel, and
/// the LCD picture rebuilt from the panel's screen records. Made on request by the object graph
/// for the connected unit; GUI thread, except EntrypointMessage on the Syscall thread. Released
/// with UnregisterAndDeleteLater under the poll lock.
class cFrontPanelBackend : public cQObjectCppOwned, public cNetObject
{
    Q_OBJECT
    Q_PROPERTY(cQtBooleanSwitchDriver* upSwitchDriver READ upSwitchDriver CONSTANT)
    Q_PROPERTY(cQtBooleanSwitchDriver* downSwitchDriver READ downSwitchDriver CONSTANT)
    Q_PROPERTY(cQtBooleanSwitchDriver* selectSwitchDriver READ selectSwitchDriver CONSTANT)
    Q_PROPERTY(cQmlObjectListModelBase* switches READ switches CONSTANT)
    Q_PROPERTY(cQmlObjectListModelBase* leds READ leds CONSTANT)
    /// The LCD's size in pixels.
    Q_PROPERTY(int screenWidth READ screenWidth CONSTANT)
    Q_PROPERTY(int screenHeight READ screenHeight CONSTANT)

public:
    static constexpr const char* kName = "SM Front Panel";
    static constexpr const char* kUnitPanelName = "Unit Front Panel";
    static constexpr UWORD kNumberOfParameters = 45;
    static constexpr UWORD kScreenFirstHalf = 4115;
    static constexpr UWORD kScreen = 4116;
    static constexpr UWORD kSoftSwitch = 4099;
    static constexpr int kWidth = 160;
    static constexpr int kHeight = 128;
    static constexpr UBYTE kReadDivider = 50;

    /// Poll lock held by the caller. K soft keys: the unit's FrontPanelSwitchesAndLEDs.
    explicit cFrontPanelBackend(cConnectedUnit& unit, QObject* parent = nullptr);
    ~cFrontPanelBackend() override;

    /// Screen records (4115, 4116); Syscall thread.
    void EntrypointMessage(cVNNetMessage& message) override;
    /// Any thread: a copy of the displayed picture (empty until the first complete update).
    QImage screen() const;
    /// Poll lock held: no more messages arrive and every driver's object goes; the backend goes
    /// with the event loop.
    void UnregisterAndDeleteLater();

    cQtBooleanSwitchDriver* upSwitchDriver() const { return mUp; }
    cQtBooleanSwitchDriver* downSwitchDriver() const { return mDown; }
    cQtBooleanSwitchDriver* selectSwitchDriver() const { return mSelect; }
    cQmlObjectListModelBase* switches() const { return mSwitches; }
    cQmlObjectListModelBase* leds() const { return mLEDs; }
    int screenWidth() const { return kWidth; }
    int screenHeight() const { return kHeight; }
    cQmlObjectListModel<cQtBooleanSwitchDriver>* SwitchList() const { return mSwitches; }
    cQmlObjectListModel<cQtIntegerSwitchDriver>* LEDList() const { return mLEDs; }

    /// Draws one screen record into image; false, reported, when its payload is not exactly
    /// 4 + 3·w·h bytes (image unchanged). Pixels outside the image are skipped.
    static bool DecodeRecord(const cVNNetMessage& message, QImage& image);

signals:
    /// A complete update was published (Syscall thread).
    void screenChanged();

private:
    void CreateAssignments(cConnectedUnit& unit);
    void LinkScreen(const std::string& panel, UWORD method, bool sync);

    cQtBooleanSwitchDriver* mUp = nullptr;
    cQtBooleanSwitchDriver* mDown = nullptr;
    cQtBooleanSwitchDriver* mSelect = nullptr;
    cQmlObjectListModel<cQtBooleanSwitchDriver>* mSwitches;
    cQmlObjectListModel<cQtIntegerSwitchDriver>* mLEDs;
    /// Syscall thread only.
    QImage mWork;
    /// Guards mDisplayed. Lock order: a cFrontPanelScreen's mutex before this one.
    mutable std::mutex mMutex;
    QImage mDisplayed;
};
