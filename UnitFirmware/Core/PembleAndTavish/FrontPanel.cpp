/*
 * Runs the front panel: its keys, key LEDs and small screen. Key messages enter through
 * EntrypointMessage, which turns pages, feeds the soft control that owns the screen or lets a key
 * take it over. Drawing ends in UpdateScreen, which writes the display, informs subscribers and
 * keeps a mirror for later resends. Animation frames are stored under the poll lock and drawn by
 * ActionTick, which also refreshes pages and blinks a line. Ticks run on demand, so code that
 * creates work for them has to request one.
 */
#include "UnitFirmware/Core/PembleAndTavish/FrontPanel.h"

#include "AES-Standards/Convert.h"
#include "Common/Misc/FileLocations.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftControlLink.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftLEDControl.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftSwitchControl.h"
#include "UnitFirmware/Core/Hardware/HWGPIODriverBase.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/AXIToSPIVideoController.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/FrontPanelDriver.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/ZynqClockControl.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/ZynqStatusMonitor.h"
#include "UnitFirmware/Core/PembleAndTavish/FPMainframeSceneHeaderGetter.h"
#include "UnitFirmware/Core/PembleAndTavish/FrontPanelRootInterface.h"
#include "UnitFirmware/Core/PembleAndTavish/FrontPanelSoftControls.h"
#include "UnitFirmware/Core/System/ZRIdentification.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMethods.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr ULONG kWhite = 0xFFFFFFFF;
const QRect kWholeScreen(0, 0, cScreenImage::kWidth, cScreenImage::kHeight);
const QRect kTitle(0, 0, 160, 16);
const QRect kIndicator(70, 100, 20, 20);

std::string PanelName(const char* format, int number, int code = 0)
{
    // Longer names are cut to 79 characters. A format without a place for the code leaves it
    // unused, which printf permits.
    char name[80];
    std::snprintf(name, sizeof name, format, number, code);
    return name;
}

cScreenDrawing::sFont TitleFont()
{
    cScreenDrawing::sFont font;
    font.mPixelSize = 14;
    font.mAlignment = cScreenDrawing::ALIGN_CENTRE;
    return font;
}

cScreenDrawing::sFont LineFont()
{
    cScreenDrawing::sFont font;
    font.mPixelSize = 10;
    return font;
}

QString Temperature(double celsius)
{
    // Gives for example "41.5°C". The literal is split because a C right behind \xB0 would be read
    // as another hexadecimal digit of the escape.
    return QString::number(celsius, 'f', 1) + QString::fromUtf8("\xC2\xB0"
                                                                "C");
}

} // namespace

// The order of construction matters: settings are loaded before the controls built from them, and
// the driver exists before the switches and LEDs that point to it. The key count is limited to
// kMaxKeys for the slots and the panel alike.
cFrontPanel::cFrontPanel(cNonVolatileStorageManager& storage, const cMixerConfigurationBase& configuration,
                         UBYTE keyCount, cAXIToSPIVideoController& videoController, cFrontPanelRootInterface* root,
                         cHWGPIODriverBase* gpio, cLinuxMemoryMapper& mapper, bool compact)
    : cSoftControlSlots({std::min<int>(keyCount, kMaxKeys), kPressSetting, "Front panel", "a setting of key"},
                        configuration, kName, kNumberOfParameters, true, false)
    , mVideoController(videoController)
    , mRoot(root)
    , mGPIO(gpio)
    , mKeyCount(UBYTE(std::min<int>(keyCount, kMaxKeys)))
{
    // Every key counts as safe until SetSceneFilters brings the real values.
    mSwitchSafes.fill(true);
    mLEDSafes.fill(true);
    mSceneHeaders = std::make_unique<cFPMainframeSceneHeaderGetter>(*this);
    // The built-in drawing has no animations (no reader for the file): then there is none.
    const QString animationFile = cFileLocations::GIFsAndImagesPath() + QLatin1Char('/') + kAnimationFile;
    mAnimation = cScreenDrawing::Get().MakeAnimation(animationFile);
    LoadSettings(storage);
    mDriver = std::make_unique<cFrontPanelDriver>(compact, mapper);
    mPage = PAGE_ANIMATION;
    // Brings the display and the mirror to the same known picture before anything else draws.
    UpdateScreen(cScreenImage(), kWholeScreen);
    CreateFrontPanelSwitchesAndLEDs();
    CreateAssignments();
    // The tick runs for the panel only while it has work: a page that refreshes, a frame to
    // show, a screen to resend, or a blink line with hardware behind it.
    SetTicksOnDemand();
    // With ticks on demand nothing would start by itself, so work that is already due is requested
    // here.
    RequestTickIfDue();
    // Started last, because the callback uses the panel and may come as soon as the animation
    // runs.
    if (mAnimation && mAnimation->IsValid())
        mAnimation->Start([this](int frameNumber, const cScreenImage& frame) { FrameChanged(frameNumber, frame); });
    else if (mAnimation)
        DEBUG_ERR_TRACE("Not a valid movie: %s", animationFile.toLocal8Bit().constData());
}

cFrontPanel::~cFrontPanel()
{
    // Comes first, so that the object is unregistered before its parts go.
    Unregister();
    // No frame may arrive while the rest goes.
    mAnimation.reset();
    // The switch and LED drivers hold plain pointers to mDriver and therefore go before it.
    mSoftSwitches.clear();
    mLEDDrivers.clear();
    mUpSwitch.reset();
    mDownSwitch.reset();
    mSelectSwitch.reset();
    mDriver.reset();
    mSceneHeaders.reset();
}

bool cFrontPanel::HasAnimation() const
{
    return mAnimation && mAnimation->IsValid();
}

void cFrontPanel::LoadSettings(cNonVolatileStorageManager& storage)
{
    // True means the stored cells, framed by the two sentinels, could be used as they are.
    if (LoadFromNonVolatileStorage(storage, kStartSentinel, kEndSentinel))
        return;
    // Fresh or damaged cells: every setting builds nothing until it is set.
    for (int kind = 0; kind < NUMBER_OF_KINDS; ++kind)
        for (int key = 0; key < mKeyCount; ++key)
            Setting(eKind(kind), key) = cUnitSoftControlSetting();
    // Writes the defaults back with their sentinels, so the next start finds valid cells.
    StoreAllAndSeal();
}

void cFrontPanel::CreateFrontPanelSwitchesAndLEDs()
{
    mUpSwitch = std::make_unique<cFrontPanelSwitchDriver>(kUpSwitchName, mDriver.get(), kUpSwitchMask);
    mDownSwitch = std::make_unique<cFrontPanelSwitchDriver>(kDownSwitchName, mDriver.get(), kDownSwitchMask);
    mSelectSwitch = std::make_unique<cFrontPanelSwitchDriver>(kSelectSwitchName, mDriver.get(), kSelectSwitchMask);
    for (int key = 0; key < mKeyCount; ++key) {
        // Names count keys from 1, masks from 0: key 2 gets number 3 in its name and
        // kFirstSoftSwitchMask << 2.
        mSoftSwitches.push_back(std::make_unique<cFrontPanelSwitchDriver>(
            PanelName(kSwitchNameFormat, key + 1).c_str(), mDriver.get(), UWORD(kFirstSoftSwitchMask << key)));
        mLEDDrivers.push_back(std::make_unique<cFrontPanelLEDDriver>(PanelName(kLEDNameFormat, key + 1).c_str(),
                                                                     mDriver.get(), UBYTE(key)));
    }
    // Switches come before LEDs because building an LED looks up the press control of its key for
    // the name to follow.
    CreateSoftSwitches();
    CreateSoftLEDs();
}

void cFrontPanel::CreateAssignments()
{
    // Hardware switches reach the panel as messages: each is linked to one of the panel's own
    // methods and arrives in EntrypointMessage.
    QueueSoftControlLink(kUpSwitchName, 4096, mName, kUp, false, false);
    QueueSoftControlLink(kDownSwitchName, 4096, mName, kDown, false, false);
    QueueSoftControlLink(kSelectSwitchName, 4096, mName, kSelect, false, false);
    for (int key = 0; key < mKeyCount; ++key)
        QueueSoftControlLink(PanelName(kSwitchNameFormat, key + 1).c_str(), 4096, mName, UWORD(kSoftSwitch + key),
                             false, false);
    // The LEDs run the other way: the source is the panel's method kSoftLED + key, the destination
    // the LED driver.
    for (int key = 0; key < mKeyCount; ++key)
        QueueSoftControlLink(mName, UWORD(kSoftLED + key), PanelName(kLEDNameFormat, key + 1).c_str(), 4096, true,
                             false);
}

void cFrontPanel::Build(eKind kind, int key)
{
    // The function code becomes part of the control's name, next to the key number counted from 1.
    const int function = int(GetSetting(kind, key).mFunction);
    if (kind == LED) {
        // An LED may exist without a press control; it then gets no name to follow.
        const cSoftSwitchControl* press = GetSwitch(PRESS, key);
        BuildLED(key, PanelName(kSoftLEDNameFormat, key + 1, function).c_str(), press ? press->GetName() : nullptr,
                 UWORD(kSoftLED + key));
        return;
    }
    BuildSwitch(kind, key, PanelName(kind == PRESS ? kPressNameFormat : kReleaseNameFormat, key + 1, function).c_str(),
                this, mSceneHeaders.get(), UBYTE(key));
}

void cFrontPanel::NewSetting(eKind kind, UBYTE key, const cUnitSoftControlSetting& setting)
{
    // The key is tested first, as it indexes the settings in the second test. An unchanged setting
    // is dropped, so its control is not rebuilt.
    if (key >= mKeyCount || setting == GetSetting(kind, key))
        return;
    // The control that holds the screen is about to go: the screen comes back first.
    if (kind != LED && mScreenOwner == key)
        RelinquishScreenControl();
    cSoftControlSlots::NewSetting(kind, key, setting);
    // A Paging LED follows its press control by name: it is rebuilt with it.
    if (kind == PRESS && GetSetting(LED, key).mFunction == cSoftControlSetting::PAGING)
        Build(LED, key);
}

// Sorts messages into up and down, select, soft keys, LED states and the rest, which goes to the
// base class. Key messages end at the auto-dim cancel; LED and other messages return before it, so
// they do not wake a dimmed panel.
void cFrontPanel::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    const bool keyMessage = method >= kUp && method < kSoftSwitch + mKeyCount;
    // A key message without its byte reads as released.
    const bool pressed = keyMessage && message.GetLength() >= 1 && UBYTEToBool(message.GetDataBufferUBYTE(0));
    cSoftSwitchControl* owner = mScreenOwner < mKeyCount ? GetSwitch(PRESS, mScreenOwner) : nullptr;
    if (method == kUp || method == kDown) {
        // Without an owner the keys turn pages, on the press alone. An owner gets press and
        // release, which it needs to tell how long a key is held.
        if (mScreenOwner == kNoOwner) {
            if (pressed)
                ChangeScreens(method == kDown);
        } else if (owner) {
            if (method == kUp)
                owner->UpSwitchStateChanged(pressed);
            else
                owner->DownSwitchStateChanged(pressed);
        }
    } else if (method == kSelect) {
        // The control answers true when the selection is finished, and the screen goes back to the
        // animation.
        if (pressed && owner && owner->SelSwitchStateChanged(true))
            RelinquishScreenControl();
    } else if (keyMessage) {
        // The panel acts on the key first, then passes the unchanged message on to its
        // subscribers.
        SoftSwitch(method - kSoftSwitch, pressed);
        InformOtherObjects(message);
    } else if (method >= kSoftLED && method < kSoftLED + mKeyCount) {
        // This is how an LED state reaches its hardware: the LED driver is linked to this method
        // as a subscriber.
        InformOtherObjects(message);
        return;
    } else {
        cSoftControlSlots::EntrypointMessage(message);
        return;
    }
    if (mAutoDim)
        mAutoDim->CancelAutoDim();
}

void cFrontPanel::SoftSwitch(int key, bool pressed)
{
    cSoftSwitchControl* press = GetSwitch(PRESS, key);
    if (pressed && press) {
        // Pressing the owner's key again gives the screen back. Pressing another key takes it over
        // if that control wants it: with key 3 as owner and key 5 accepting, 5 is told true, then
        // 3 is told false, and mScreenOwner becomes 5. A control that declines leaves the screen
        // as it was.
        if (mScreenOwner == key) {
            RelinquishScreenControl();
        } else if (press->ScreenControl(true)) {
            if (mScreenOwner < mKeyCount) {
                if (cSoftSwitchControl* previous = GetSwitch(PRESS, mScreenOwner))
                    previous->ScreenControl(false);
            }
            mScreenOwner = UBYTE(key);
            mPage = PAGE_SOFT_CONTROL;
        }
    }
    // Runs for press and release whatever happened to the screen, so the key's function does not
    // depend on it.
    SwitchStateChanged(key, pressed);
}

// The owner is told before the frame is drawn, so that it has let go when the animation takes the
// screen again. Without an owner this just returns to the animation page.
void cFrontPanel::RelinquishScreenControl()
{
    if (mScreenOwner < mKeyCount) {
        if (cSoftSwitchControl* owner = GetSwitch(PRESS, mScreenOwner))
            owner->ScreenControl(false);
    }
    // Both are reset before drawing, so owner and page never disagree once this returns.
    mScreenOwner = kNoOwner;
    mPage = PAGE_ANIMATION;
    ShowFrame();
}

void cFrontPanel::ChangeScreens(bool down)
{
    // The pages form a ring: down goes animation, versions, IP settings, diagnostics and back to
    // animation; up goes the opposite way. While a soft control has the screen the page stays and
    // nothing is redrawn.
    switch (mPage) {
    case PAGE_IP_SETTINGS: mPage = down ? PAGE_DIAGNOSTICS : PAGE_VERSIONS; break;
    case PAGE_VERSIONS: mPage = down ? PAGE_IP_SETTINGS : PAGE_ANIMATION; break;
    case PAGE_ANIMATION: mPage = down ? PAGE_VERSIONS : PAGE_DIAGNOSTICS; break;
    case PAGE_DIAGNOSTICS: mPage = down ? PAGE_ANIMATION : PAGE_IP_SETTINGS; break;
    case PAGE_SOFT_CONTROL: return;
    }
    // A full redraw, since the previous page may have used the rows that a refresh leaves out.
    UpdateScreen(true);
    // The new page may need periodic refreshes while the old one did not keep the tick running.
    RequestTickIfDue();
}

void cFrontPanel::UpdateScreen(bool full)
{
    // A soft control draws its own picture, so its page has nothing to draw here.
    switch (mPage) {
    case PAGE_IP_SETTINGS: ShowIPSettingsScreen(); break;
    case PAGE_VERSIONS: ShowVersionsScreen(); break;
    case PAGE_DIAGNOSTICS: ShowDiagnosticsScreen(full); break;
    case PAGE_ANIMATION: ShowFrame(); break;
    case PAGE_SOFT_CONTROL: break;
    }
}

void cFrontPanel::ShowFrame()
{
    cScreenImage frame;
    {
        // The frame is copied under the lock and drawn after its release, which keeps FrameChanged
        // from waiting for the display.
        cPollLockGuard lock;
        frame = mFrame;
    }
    UpdateScreen(frame, kWholeScreen);
}

void cFrontPanel::FrameChanged(int frameNumber, const cScreenImage& frame)
{
    {
        // Frame and number change under one lock, so a reader cannot see a new number with an old
        // picture. A frame that is not yet drawn is replaced by the next one.
        cPollLockGuard lock;
        mFrame = frame;
        mFrameNumber = frameNumber;
    }
    // Drawing is left to ActionTick; here a tick is merely requested.
    RequestTick();
}

void cFrontPanel::RequestTickIfDue()
{
    bool frameDue;
    {
        cPollLockGuard lock;
        frameDue = mFrameNumber != mLastFrameShown;
    }
    // A frame counts as work on the animation page alone; elsewhere it waits in mFrame until
    // ShowFrame is called.
    if (mPage == PAGE_IP_SETTINGS || mPage == PAGE_DIAGNOSTICS || mFullResend ||
        (mPage == PAGE_ANIMATION && frameDue) || (mGPIO && mGPIO->HasDevice()))
        RequestTick();
}

void cFrontPanel::ShowIPSettingsScreen()
{
    cScreenDrawing& drawing = cScreenDrawing::Get();
    cScreenImage image;
    const cZRIdentification* identity = mRoot ? mRoot->FrontPanelIdentification() : nullptr;
    // Without an identification the page is sent empty, which still clears what stood there
    // before.
    if (identity) {
        const cZRIdentification::sNetworkSettings& settings = identity->NetworkSettings();
        drawing.DrawText(image, kTitle, QString::fromLatin1(identity->GetUnitName()), TitleFont(), kWhite);
        const bool dhcp = settings.mDHCP;
        struct sLine
        {
            int mY;
            QString mText;
        };
        std::vector<sLine> lines = {
            {30, QStringLiteral("DHCP - ") + (dhcp ? QStringLiteral("Enabled") : QStringLiteral("Disabled"))},
            {44, QStringLiteral("IP Address - ") +
                     (dhcp ? identity->GetDHCPIPAddress() : QString::fromLatin1(settings.mIPAddress))},
            {58, QStringLiteral("MAC Addr - ") + identity->GetMACAddress()}};
        // With DHCP the list ends after three lines. Fixed settings add four more, 14 rows apart,
        // from row 72 to row 114.
        if (!dhcp) {
            lines.push_back({72, QStringLiteral("Netmask - ") + QString::fromLatin1(settings.mSubnetMask)});
            lines.push_back({86, QStringLiteral("Gateway - ") + QString::fromLatin1(settings.mGateway)});
            lines.push_back({100, QStringLiteral("DNS1 - ") + QString::fromLatin1(settings.mDNS1)});
            lines.push_back({114, QStringLiteral("DNS2 - ") + QString::fromLatin1(settings.mDNS2)});
        }
        for (const sLine& line : lines)
            drawing.DrawText(image, QRect(0, line.mY, 160, 14), line.mText, LineFont(), kWhite);
    }
    UpdateScreen(image, kWholeScreen);
}

void cFrontPanel::ShowVersionsScreen()
{
    cScreenDrawing& drawing = cScreenDrawing::Get();
    cScreenImage image;
    drawing.DrawText(image, kTitle, QStringLiteral("Versions"), TitleFont(), kWhite);
    drawing.DrawText(image, QRect(0, 30, 160, 14), QString::fromLatin1(cZRIdentification::kFirmwareVersion), LineFont(),
                     kWhite);
    const cZynqClockControl* clock = mRoot ? mRoot->FrontPanelClockControl() : nullptr;
    // Without a clock control the line stays empty.
    drawing.DrawText(image, QRect(0, 44, 160, 14), clock ? QString::fromStdString(clock->GetFPGABuild()) : QString(),
                     LineFont(), kWhite);
    UpdateScreen(image, kWholeScreen);
}

void cFrontPanel::ShowDiagnosticsScreen(bool full)
{
    cScreenDrawing& drawing = cScreenDrawing::Get();
    cScreenImage image;
    drawing.DrawText(image, kTitle, QStringLiteral("Diagnostics"), TitleFont(), kWhite);
    const cZynqStatusMonitor* monitor = mRoot ? mRoot->FrontPanelStatusMonitor() : nullptr;
    if (monitor) {
        // The lines stand 10 rows apart, but each is drawn in a box as high as the other pages'
        // lines: a 10-row box cut the descenders off ("Temp" read "Temn"). Only glyphs are drawn,
        // so the boxes may overlap.
        const auto line = [](int y) { return QRect(0, y, 160, 14); };
        drawing.DrawText(image, line(30),
                         QStringLiteral("Main Zynq Temp = ") + Temperature(monitor->GetMainTemperature()), LineFont(),
                         kWhite);
        drawing.DrawText(image, line(40),
                         QStringLiteral("Main Zynq Max Temp = ") + Temperature(monitor->GetMainMaxTemperature()),
                         LineFont(), kWhite);
        // A first expander temperature of 0 hides both expander lines.
        if (monitor->GetExpanderTemperature1() != 0) {
            drawing.DrawText(image, line(50),
                             QStringLiteral("Exp Zynq1 Temp = ") + Temperature(monitor->GetExpanderTemperature1()),
                             LineFont(), kWhite);
            drawing.DrawText(image, line(60),
                             QStringLiteral("Exp Zynq2 Temp = ") + Temperature(monitor->GetExpanderTemperature2()),
                             LineFont(), kWhite);
        }
        // mRoot needs no test here: the monitor was obtained through it.
        const cZynqClockControl* clock = mRoot->FrontPanelClockControl();
        // Multiplied before dividing, as the integer division would otherwise give 0 below full
        // speed: 200 * 100 / 255 = 78.
        const int fan = clock ? clock->GetFan1Speed() * 100 / 255 : 0;
        drawing.DrawText(image, QRect(0, 70, 160, 23), QStringLiteral("Fans = ") + QString::number(fan) + "%",
                         LineFont(), kWhite);
        cScreenDrawing::sFont centred = LineFont();
        centred.mAlignment = cScreenDrawing::ALIGN_CENTRE;
        drawing.DrawText(image, QRect(0, 84, 160, 16), QStringLiteral("Audio Signal"), centred, kWhite);
    }
    // The 500 ms refresh leaves the signal indicator below row 89 alone.
    UpdateScreen(image, full ? kWholeScreen : QRect(QPoint(0, 0), QPoint(159, 89)));
}

void cFrontPanel::SetRGBLED(UBYTE red, UBYTE green, UBYTE blue)
{
    // On other pages the colour is dropped, not kept, so the indicator appears with the next call
    // after the page is opened.
    if (mPage == PAGE_DIAGNOSTICS)
        DrawChromaticMeter(red, green, blue);
}

void cFrontPanel::DrawChromaticMeter(UBYTE red, UBYTE green, UBYTE blue)
{
    cScreenImage image;
    // Opaque alpha, then red, green and blue: 255, 128, 0 becomes 0xFFFF8000.
    const ULONG colour = 0xFF000000 | (ULONG(red) << 16) | (ULONG(green) << 8) | blue;
    cScreenDrawing::Get().DrawFilledCircle(image, kIndicator, colour, cScreenImage::kBlack);
    // Only the 20 by 20 box of the indicator is sent, so the text around it stays.
    UpdateScreen(image, kIndicator);
}

ULONG cFrontPanel::GetColourFromCode(UBYTE colour)
{
    // Bit 0 of the code is red, bit 1 green and bit 2 blue: 3 gives yellow, 5 magenta. Codes from
    // 8 on give black.
    static const ULONG kColours[8] = {0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00,
                                      0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};
    return colour < 8 ? kColours[colour] : kColours[0];
}

// All drawing by the panel passes through here, which is what keeps the mirror equal to the
// display.
void cFrontPanel::UpdateScreen(const cScreenImage& image, QRect rect)
{
    mVideoController.UpdateScreen(image.View(), rect);
    SendScreen(image, rect);
    // Clipped to the screen, so pixels are read and written inside the images even when the
    // caller's area reaches beyond it. An empty area skips the loops.
    const QRect inside = rect.intersected(kWholeScreen);
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            mMirror.SetPixel(x, y, image.Pixel(x, y));
}

// Makes the wire form of an area: x, y, width and height in one byte each, then three colour bytes
// per pixel without alpha. A 20 by 20 area takes 4 + 3 * 400 = 1204 bytes; an area outside the
// screen gives an empty record.
std::vector<UBYTE> cFrontPanel::MakeScreenRecord(const cScreenImage& image, QRect rect)
{
    rect = rect.intersected(kWholeScreen);
    std::vector<UBYTE> record;
    if (rect.isEmpty())
        return record;
    record.reserve(size_t(4 + 3 * rect.width() * rect.height()));
    record.push_back(UBYTE(rect.x()));
    record.push_back(UBYTE(rect.y()));
    record.push_back(UBYTE(rect.width()));
    record.push_back(UBYTE(rect.height()));
    // Pixels go column by column, top to bottom: the pixel dx, dy of the area starts at byte 4 + 3
    // * (dx * height + dy). A receiver has to fill in the same order.
    for (int x = rect.left(); x <= rect.right(); ++x)
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            const ULONG pixel = image.Pixel(x, y);
            record.push_back(UBYTE(pixel >> 16));
            record.push_back(UBYTE(pixel >> 8));
            record.push_back(UBYTE(pixel));
        }
    return record;
}

void cFrontPanel::SendScreen(const cScreenImage& image, QRect rect)
{
    rect = rect.intersected(kWholeScreen);
    if (rect.isEmpty())
        return;
    const int w = rect.width(), h = rect.height();
    auto send = [this, &image](UWORD method, QRect part) {
        const std::vector<UBYTE> record = MakeScreenRecord(image, part);
        InformOtherObjects(method, record.data(), UWORD(record.size()));
    };
    // The limit counts pixel bytes without the four of the header.
    if (3 * w * h < kSplitBytes) {
        send(kScreen, rect);
        return;
    }
    // Halves must have equal whole rows. An odd height that needs splitting is not sent to
    // subscribers, though UpdateScreen has already drawn it on the display.
    if (h % 2 != 0) {
        DEBUG_ERR_TRACE("Large Screen draws must have even number of vertical pixels");
        return;
    }
    // Each half is a complete record with its own position: 160 by 90 at row 0 would become 45
    // rows from 0 and 45 from 45. kScreen goes last, so it completes the picture whether or not it
    // was split.
    send(kScreenFirstHalf, QRect(rect.x(), rect.y(), w, h / 2));
    send(kScreen, QRect(rect.x(), rect.y() + h / 2, w, h / 2));
}

void cFrontPanel::ActionTick()
{
    // Frames are looked at on every second tick. The divider advances on the animation page alone,
    // because && skips it elsewhere.
    if (mPage == PAGE_ANIMATION && ++mTickDivider >= 2) {
        mTickDivider = 0;
        int frameNumber;
        {
            cPollLockGuard lock;
            frameNumber = mFrameNumber;
        }
        if (frameNumber != mLastFrameShown) {
            // The number is noted before drawing. If frame 8 arrives after 7 was read, ShowFrame
            // already draws 8, and the next look draws it once more; no frame is missed.
            mLastFrameShown = frameNumber;
            ShowFrame();
        }
    }
    if (++mRefreshCounter >= kRefreshTicks) {
        mRefreshCounter = 0;
        // The values on these two pages change by themselves; the others are drawn on demand.
        if (mPage == PAGE_IP_SETTINGS || mPage == PAGE_DIAGNOSTICS)
            UpdateScreen(false);
    }
    if (++mBlinkCounter >= kBlinkTicks) {
        mBlinkCounter = 0;
        mBlinkState = !mBlinkState;
        if (mGPIO)
            mGPIO->SetGPOState(HW_GPIO_12, mBlinkState);
    }
    // Subscribers that joined since the last tick share one resend. It is taken from the mirror,
    // which also holds partial drawings such as the indicator.
    if (mFullResend) {
        mFullResend = false;
        SendScreen(mMirror, kWholeScreen);
    }
    // A tick has to ask for its successor; without this call refreshes and blinking would stop
    // after one pass.
    RequestTickIfDue();
}

void cFrontPanel::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    // A subscriber of either half gets the whole screen at the next tick (the halves come
    // together); nothing is answered at once.
    if (sourceMethod == kScreen || sourceMethod == kScreenFirstHalf) {
        mFullResend = true;
        RequestTick();
        return;
    }
    const bool softSwitch = sourceMethod >= kSoftSwitch && sourceMethod < kSoftSwitch + mKeyCount;
    const bool softLED = sourceMethod >= kSoftLED && sourceMethod < kSoftLED + mKeyCount;
    if (softSwitch || softLED) {
        // A new switch subscriber is told released. An LED subscriber gets the present state, or 0
        // when the key has no LED control.
        UBYTE value = 0;
        if (softLED) {
            if (cSoftLEDControl* led = GetLED(sourceMethod - kSoftLED))
                value = led->GetLEDState();
        }
        mReplyMessage.SetLength(1);
        mReplyMessage.SetDataBufferUBYTE(value, 0);
        mReplyMessage.SetConnectionId(connectionId);
        mReplyMessage.SetDestination(handle);
        mReplyMessage.SetSource(mHandle);
        mReplyMessage.SetMethod(destinationMethod);
        SyscallSendMessage(mReplyMessage);
        return;
    }
    cSoftControlSlots::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
}

void cFrontPanel::SetSceneFilters(const bool* switchSafes, const bool* ledSafes)
{
    // Both arrays must hold kMaxKeys values, even on a panel with fewer keys.
    for (int key = 0; key < kMaxKeys; ++key) {
        mSwitchSafes[size_t(key)] = switchSafes[key];
        mLEDSafes[size_t(key)] = ledSafes[key];
    }
}

void cFrontPanel::NewMixerConfiguration()
{
    // The owner is called while giving up the screen, so this happens before the base class acts
    // on the change.
    if (mScreenOwner != kNoOwner)
        RelinquishScreenControl();
    cSoftControlSlots::NewMixerConfiguration();
}

void cFrontPanel::NewSceneHeader(UWORD scene)
{
    // Headers matter to the control on the screen; without an owner they are ignored.
    if (mScreenOwner < mKeyCount) {
        if (cSoftSwitchControl* owner = GetSwitch(PRESS, mScreenOwner))
            owner->NewSceneHeader(scene);
    }
}

// This and the two methods below supply the panel's own kinds of control, which can use the
// screen. Each receives a plain pointer to the panel.
std::unique_ptr<cSoftSwitchControl> cFrontPanel::MakeLevelSoftControl(const char* name, bool actingState,
                                                                      cSoftControlSetting::eSoftControlFunction code,
                                                                      UBYTE channel, UBYTE secondChannel,
                                                                      UWORD rangeMinimum, UWORD rangeMaximum,
                                                                      bool offBelowMinimum, UBYTE keyIndex,
                                                                      const cMixerConfigurationBase& configuration)
{
    return std::make_unique<cFrontPanelLevelSoftControl>(name, actingState, code, channel, secondChannel, rangeMinimum,
                                                         rangeMaximum, offBelowMinimum, this, keyIndex, configuration);
}

// The arguments pass through unchanged; the panel is added so that the control can draw its
// selection.
std::unique_ptr<cSoftSwitchControl> cFrontPanel::MakeSourceSelectSoftControl(
    const char* name, bool actingState, cSoftControlSetting::eSoftControlFunction code, UBYTE zoneOrRoom,
    UWORD lowerLimit, UWORD upperLimit, bool offBelowLimit, bool stereoZone)
{
    return std::make_unique<cFrontPanelSourceSelectSoftControl>(name, actingState, code, zoneOrRoom, lowerLimit,
                                                                upperLimit, offBelowLimit, this, stereoZone);
}

std::unique_ptr<cSoftSwitchControl> cFrontPanel::MakeSceneSelectSwitch(const char* name, bool actingState, UWORD first,
                                                                       UWORD last, cMainframeSceneHeaderGetter* headers)
{
    // The header getter is handed on next to the panel; headers it receives come back through
    // NewSceneHeader while the control owns the screen.
    return std::make_unique<cFrontPanelSceneSelectSwitch>(name, actingState, first, last, this, headers);
}
