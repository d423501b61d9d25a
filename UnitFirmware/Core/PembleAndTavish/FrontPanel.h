#pragma once

#include "UnitFirmware/Core/Features/SoftControls/FrontPanelSoftControlMaker.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftControlSlots.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/ScreenDrawing.h"
#include "UnitFirmware/Core/Hardware/RGBLED.h"

#include <QtCore/QRect>

#include <array>
#include <memory>
#include <vector>

class cAXIToSPIVideoController;
class cFPMainframeSceneHeaderGetter;
class cFrontPanelAutoDim;
class cFrontPanelDriver;
class cFrontPanelLEDDriver;
class cFrontPanelRootInterface;
class cFrontPanelSwitchDriver;
class cHWGPIODriverBase;
class cLinuxMemoryMapper;

/// "Unit Front Panel" of the 32- and 16-channel units: the 160 x 128 LCD with its boot animation
/// and service pages (IP settings, versions, diagnostics), the Up, Down and Select keys and the
/// soft keys, each with a press, a release and an LED soft-control setting kept in battery-backed
/// cells. A soft key's press control may take the screen; the navigation keys then go to it.
/// Every change of the screen goes to the LCD, to the subscribers of 4115/4116 as screen records
/// and into a mirror of what the LCD shows. Ticks only while it has work (a refreshing page, a
/// frame, a resend, a blink line with hardware). Owned by the unit root; Syscall thread (frames of
/// the animation arrive on the thread that built it and are stored under the poll lock).
class cFrontPanel : public cSoftControlSlots, public cRGBLEDDisplay, public cFrontPanelSoftControlMaker
{
public:
    static constexpr const char* kName = "Unit Front Panel";
    static constexpr const char* kUpSwitchName = "Unit Front Panel Up Switch";
    static constexpr const char* kDownSwitchName = "Unit Front Panel Down Switch";
    static constexpr const char* kSelectSwitchName = "Unit Front Panel Select Switch";
    static constexpr const char* kSwitchNameFormat = "Unit Front Panel Switch %02d";
    static constexpr const char* kLEDNameFormat = "Unit Front Panel LED %02d";
    static constexpr const char* kPressNameFormat = "Unit Front Panel Soft Switch Press %02d - Type = %02d";
    static constexpr const char* kReleaseNameFormat = "Unit Front Panel Soft Switch Release %02d - Type = %02d";
    static constexpr const char* kSoftLEDNameFormat = "Unit Front Panel Soft LED %02d - Type = %02d";
    static constexpr const char* kAnimationFile = "VDXGIF.gif";
    static constexpr UWORD kUpSwitchMask = 0x40;
    static constexpr UWORD kDownSwitchMask = 0x80;
    static constexpr UWORD kSelectSwitchMask = 0x20;
    static constexpr UWORD kFirstSoftSwitchMask = 0x100;

    static constexpr int kMaxKeys = 8;
    static constexpr UWORD kUp = 4096;
    static constexpr UWORD kDown = 4097;
    static constexpr UWORD kSelect = 4098;
    static constexpr UWORD kSoftSwitch = 4099;
    static constexpr UWORD kSoftLED = 4107;
    static constexpr UWORD kScreenFirstHalf = 4115;
    static constexpr UWORD kScreen = 4116;
    static constexpr UWORD kPressSetting = 4117;
    static constexpr UWORD kReleaseSetting = 4125;
    static constexpr UWORD kLEDSetting = 4133;
    static constexpr UWORD kNumberOfParameters = 45;
    static constexpr UWORD kStartSentinel = 5034;
    static constexpr UWORD kEndSentinel = 5211;
    static constexpr UBYTE kNoOwner = 255;
    /// Pixel bytes from which an update goes in two halves.
    static constexpr int kSplitBytes = 39997;
    static constexpr int kRefreshTicks = 25;
    static constexpr int kBlinkTicks = 25;

    enum ePage
    {
        PAGE_IP_SETTINGS,
        PAGE_VERSIONS,
        PAGE_DIAGNOSTICS,
        PAGE_ANIMATION,
        PAGE_SOFT_CONTROL
    };

    /// keyCount: soft keys, at most 8. The hardware driver is compact when the unit is the
    /// 16-channel one (`compact`). root and gpio are borrowed and may be null.
    cFrontPanel(cNonVolatileStorageManager& storage, const cMixerConfigurationBase& configuration, UBYTE keyCount,
                cAXIToSPIVideoController& videoController, cFrontPanelRootInterface* root, cHWGPIODriverBase* gpio,
                cLinuxMemoryMapper& mapper, bool compact);
    ~cFrontPanel() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void ActionTick() override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;
    /// Stores a changed setting and rebuilds its control; a changed press or release setting of
    /// the key that holds the screen gives the screen back first.
    void NewSetting(eKind kind, UBYTE key, const cUnitSoftControlSetting& setting) override;

    /// One navigation step of the service pages (false: Up); the soft-control page stays.
    void ChangeScreens(bool down);
    /// Redraws the current page; on Diagnostics without full only rows 0-89.
    void UpdateScreen(bool full);
    /// Shows rect (inclusive edges) of image: the LCD, the subscribers, the mirror.
    void UpdateScreen(const cScreenImage& image, QRect rect);
    /// Sends rect of image to every subscriber as one record on 4116 or two on 4115 and 4116.
    void SendScreen(const cScreenImage& image, QRect rect);
    void RelinquishScreenControl();
    /// The eight switch flags (a key's press and release) and eight LED flags of a scene recall.
    void SetSceneFilters(const bool* switchSafes, const bool* ledSafes);
    /// Rebuilds every control after the mixer configuration or the stereo pairs changed.
    void NewMixerConfiguration();
    /// The status LED's colour: drawn as the indicator on the Diagnostics page.
    void SetRGBLED(UBYTE red, UBYTE green, UBYTE blue) override;
    /// A preset header arrived: to the control holding the screen.
    void NewSceneHeader(UWORD scene);
    /// Any thread: takes the poll lock and keeps the frame for the next tick.
    void FrameChanged(int frameNumber, const cScreenImage& frame);
    void SetAutoDim(cFrontPanelAutoDim* autoDim) { mAutoDim = autoDim; }

    /// The colour of a channel or source colour code: Qt's black, red, green, yellow, blue,
    /// magenta, cyan and white for 0-7, black above.
    static ULONG GetColourFromCode(UBYTE colour);
    /// One screen record: x, y, w, h, then the pixels column by column, top to bottom, as RGB.
    static std::vector<UBYTE> MakeScreenRecord(const cScreenImage& image, QRect rect);

    ePage GetPage() const { return mPage; }
    UBYTE GetScreenOwner() const { return mScreenOwner; }
    const cScreenImage& GetMirror() const { return mMirror; }
    cFrontPanelDriver* GetDriver() const { return mDriver.get(); }
    cFPMainframeSceneHeaderGetter* GetSceneHeaderGetter() const { return mSceneHeaders.get(); }
    bool IsSwitchSafe(int key) const { return mSwitchSafes[size_t(key)]; }
    bool IsLEDSafe(int key) const { return mLEDSafes[size_t(key)]; }
    bool HasAnimation() const;

protected:
    void Build(eKind kind, int key) override;
    bool IsSafed(eKind kind, int key) const override
    {
        return kind == LED ? mLEDSafes[size_t(key)] : mSwitchSafes[size_t(key)];
    }

private:
    // cFrontPanelSoftControlMaker: the keys' controls that take this panel's screen.
    std::unique_ptr<cSoftSwitchControl> MakeLevelSoftControl(const char* name, bool actingState,
                                                             cSoftControlSetting::eSoftControlFunction code,
                                                             UBYTE channel, UBYTE secondChannel, UWORD rangeMinimum,
                                                             UWORD rangeMaximum, bool offBelowMinimum, UBYTE keyIndex,
                                                             const cMixerConfigurationBase& configuration) override;
    std::unique_ptr<cSoftSwitchControl> MakeSourceSelectSoftControl(const char* name, bool actingState,
                                                                    cSoftControlSetting::eSoftControlFunction code,
                                                                    UBYTE zoneOrRoom, UWORD lowerLimit,
                                                                    UWORD upperLimit, bool offBelowLimit,
                                                                    bool stereoZone) override;
    std::unique_ptr<cSoftSwitchControl> MakeSceneSelectSwitch(const char* name, bool actingState, UWORD first,
                                                              UWORD last,
                                                              cMainframeSceneHeaderGetter* headers) override;
    void LoadSettings(cNonVolatileStorageManager& storage);
    void CreateFrontPanelSwitchesAndLEDs();
    void CreateAssignments();
    void SoftSwitch(int key, bool pressed);
    void ShowFrame();
    void ShowIPSettingsScreen();
    void ShowVersionsScreen();
    void ShowDiagnosticsScreen(bool full);
    void DrawChromaticMeter(UBYTE red, UBYTE green, UBYTE blue);
    /// Asks for the next tick while the panel has work at it.
    void RequestTickIfDue();

    cAXIToSPIVideoController& mVideoController;
    cFrontPanelRootInterface* mRoot;
    cHWGPIODriverBase* mGPIO;
    cFrontPanelAutoDim* mAutoDim = nullptr;
    std::unique_ptr<cFrontPanelDriver> mDriver;
    std::unique_ptr<cFrontPanelSwitchDriver> mUpSwitch;
    std::unique_ptr<cFrontPanelSwitchDriver> mDownSwitch;
    std::unique_ptr<cFrontPanelSwitchDriver> mSelectSwitch;
    std::vector<std::unique_ptr<cFrontPanelSwitchDriver>> mSoftSwitches;
    std::vector<std::unique_ptr<cFrontPanelLEDDriver>> mLEDDrivers;
    std::unique_ptr<cFPMainframeSceneHeaderGetter> mSceneHeaders;
    std::unique_ptr<cScreenAnimation> mAnimation;
    const UBYTE mKeyCount;
    UBYTE mScreenOwner = kNoOwner;
    ePage mPage = PAGE_ANIMATION;
    std::array<bool, kMaxKeys> mSwitchSafes;
    std::array<bool, kMaxKeys> mLEDSafes;
    UWORD mRefreshCounter = 0;
    UBYTE mBlinkCounter = 0;
    bool mBlinkState = true;
    bool mFullResend = false;
    // The animation: the frame and its number are written under the poll lock by FrameChanged.
    cScreenImage mFrame;
    int mFrameNumber = -1; // none yet: the first frame (number 0) differs
    int mLastFrameShown = -1;
    UBYTE mTickDivider = 0;
    cScreenImage mMirror;
};
