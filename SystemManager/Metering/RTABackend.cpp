/*
 * Level messages for the combined bands are decoded on the Syscall thread, handed over under a
 * mutex with one posted event, and copied into the band objects on the GUI thread, whose change
 * signals then reach QML. The backend builds the left and right meters, the monitor's level and
 * mute drivers, the combined object and the peak band driver, but links the last two to the
 * repeater only while its viewer count is above zero. Tear-down goes through
 * UnregisterAndDeleteLater, which empties the lists QML reads before deleting the meters that were
 * in them.
 */
#include "SystemManager/Metering/RTABackend.h"

#include "QtGUIComponents/VNNetDrivers/QtSwitchDrivers.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotContinuousControllerDriver.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotMeterDriver.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>

#include <algorithm>
#include <cstdio>

namespace {

const char* const kRepeater = "SM Meter Repeater";
// Qt hands out a number not yet in use by another registered event, so this one cannot be mistaken
// for a built-in event.
const QEvent::Type kLevelsEvent = QEvent::Type(QEvent::registerEventType());

} // namespace

// ---------------------------------------------------------------------------------------------
// One band

cRTABand::cRTABand(QObject* parent)
    : QObject(parent)
{
}

float cRTABand::value() const
{
    // An empty or inverted scale reads 0. This avoids a division by zero and keeps the bounds of
    // the clamp below in order.
    if (mTop <= mBottom)
        return 0.0f;
    // Worked in int so that the difference of two 16-bit gains cannot overflow. On the default
    // scale a level of -3072 gives 9216 / 12288 = 0.75, and a level above 0 is held to 1.
    const int level = std::clamp(int(mLevel), int(mBottom), int(mTop));
    return float(level - mBottom) / float(mTop - mBottom);
}

void cRTABand::NewMeterValueLog(GAIN level)
{
    if (level == mLevel)
        return;
    mLevel = level;
    emit valueChanged();
}

void cRTABand::setBottomOfMeter(GAIN bottom)
{
    if (bottom == mBottom)
        return;
    mBottom = bottom;
    emit bottomOfMeterChanged(bottom);
    // The position depends on the scale as well as on the level, so moving an end announces the
    // value too.
    emit valueChanged();
}

void cRTABand::setTopOfMeter(GAIN top)
{
    if (top == mTop)
        return;
    mTop = top;
    emit topOfMeterChanged(top);
    emit valueChanged();
}

// ---------------------------------------------------------------------------------------------
// The combined bands

cRTANetObject::cRTANetObject(const char* name, QObject* parent)
    : QObject(parent)
    , cNetObject(name, 1, false, false)
    , mBands(new cQmlObjectListModel<cRTABand>(this))
{
    mLastSent.fill(cRTABand::kBottom);
    QList<cRTABand*> bands;
    for (int band = 0; band < kBands; ++band)
        bands.append(new cRTABand(this));
    mBands->append(bands);
}

cRTANetObject::~cRTANetObject()
{
    // Unregistered under the poll lock while the mutex and the hand-over array still exist, since
    // EntrypointMessage uses both on the Syscall thread.
    cPollLockGuard lock;
    Unregister();
}

void cRTANetObject::Link(const char* source, UWORD parameter, bool remove)
{
    // Adding and removing build the same command but for its Remove field. The destination is this
    // object's own name, so a call only ever links this object.
    sParameterLinkingCommand command;
    command.SourceParam = parameter;
    command.DestParam = kLevelsMethod;
    command.Remove = remove ? 1 : 0;
    command.SetSourcePath(source);
    command.SetDestinationPath(GetName());
    gSystemBuilder->AddLinkCommandToList(command, false);
}

cRTABand* cRTANetObject::Band(int index) const
{
    return index >= 0 && index < mBands->count() ? mBands->at(index) : nullptr;
}

void cRTANetObject::EntrypointMessage(cVNNetMessage& message)
{
    if (message.GetMethod() != kLevelsMethod) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    // Fewer bytes than the 31 words cannot be told from a damaged frame: refused whole.
    if (message.GetLength() < kLevelsLength) {
        DEBUG_ERR_TRACE("%s: analyser levels of %d bytes, %d expected; ignored", NameText(), int(message.GetLength()),
                        kLevelsLength);
        return;
    }
    std::array<GAIN, kBands> levels;
    // Band n starts at byte 2n, so band 30 takes bytes 60 and 61. Whatever follows them is not
    // read.
    for (int band = 0; band < kBands; ++band)
        levels[size_t(band)] = message.GetDataBufferSWORD(2 * band);
    // mLastSent starts out at the bottom level, so without mAnySent a first message with all bands
    // at the bottom would count as unchanged.
    if (mAnySent && levels == mLastSent)
        return;
    mAnySent = true;
    mLastSent = levels;
    bool post = false;
    {
        std::lock_guard<std::mutex> lock(mHandOverMutex);
        mHandOver = levels;
        // An event already on its way will pick up the newest levels, so only a message that finds
        // none pending posts one. If three changed messages arrive before the GUI thread runs, it
        // shows just the third.
        post = !mHandOverPending;
        mHandOverPending = true;
    }
    if (post)
        QCoreApplication::postEvent(this, new QEvent(kLevelsEvent));
}

void cRTANetObject::customEvent(QEvent*)
{
    // Only the levels' event is posted to this object. The event itself is not read: it was made
    // on the Syscall thread and reached here through Qt's own (uninstrumented) queue; the levels
    // come under the mutex.
    std::array<GAIN, kBands> levels;
    {
        std::lock_guard<std::mutex> lock(mHandOverMutex);
        levels = mHandOver;
        // Cleared in the same locked step as the copy, so a message that comes later posts a fresh
        // event and its levels are not left waiting.
        mHandOverPending = false;
    }
    for (int band = 0; band < kBands && band < mBands->count(); ++band)
        mBands->at(band)->NewMeterValueLog(levels[size_t(band)]);
}

// ---------------------------------------------------------------------------------------------
// The backend

cRTABackend::cRTABackend(cConnectedUnit& unit)
    : cQObjectCppOwned(nullptr)
    , mBandLabels{"20",   "25",  "31.5", "40",  "50",  "63",  "80",   "100",  "125", "160", "200",
                  "250",  "315", "400",  "500", "630", "800", "1k",   "1k25", "1k6", "2k",  "2k5",
                  "3k15", "4k",  "5k",   "6k3", "8k",  "10k", "12k5", "16k",  "20k"}
{
    mMetersL.reserve(kBands);
    mMetersR.reserve(kBands);
    char name[64];
    // Bands count from 1 here: the left ones take parameters 5456 to 5486 and the right ones 5487
    // to 5517, so the ranges meet without overlapping. The list index is band - 1, which is also
    // the band's index in mBandLabels.
    for (int band = 1; band <= kBands; ++band) {
        for (const auto& [side, base, list] :
             {std::tuple<const char*, UWORD, QList<QObject*>*>{"L", kLeftBase, &mMetersL},
              {"R", kRightBase, &mMetersR}}) {
            std::snprintf(name, sizeof name, "SM RTA Meter %s %02d", side, band);
            auto* meter = new cQtSignalSlotMeterDriver(name, kMeterBottom, kMeterTop, kMeterAttack, kMeterDecay, false,
                                                       cQtSignalSlotMeterDriver::eNoBallistics, nullptr);
            meter->LinkWhileShown(kRepeater, UWORD(base + band));
            list->append(meter);
        }
    }

    const std::string monitorManager = unit.ConnectedUnitPath("Monitor Manager");
    mMuteDriver = new cQtBooleanSwitchDriver("SM Monitor Mute Driver", kReadDivider, true, this);
    mMuteDriver->Link(monitorManager.c_str(), kMonitorMuteParameter, 0, 1, true);
    mLevelDriver = new cQtSignalSlotContinuousControllerDriver("SM Monitor Level Driver", kLevelMin, kLevelMax, true,
                                                               kReadDivider, this);
    mLevelDriver->Link(monitorManager.c_str(), kMonitorLevelParameter, 0, true);

    // Linked to the repeater while a page shows them.
    mCombined = new cRTANetObject("SM RTA Meter Combined", this);
    mPeakBandDriver = new cQtIntegerSwitchDriver("RTA Meter Peak Band", kReadDivider, true, this);
}

void cRTABackend::addCombinedViewer()
{
    // Only the step from 0 to 1 links; a second page shares the first one's links.
    if (++mCombinedViewers != 1 || !mCombined || !mPeakBandDriver)
        return;
    mCombined->Link(kRepeater, kCombinedParameter, false);
    mPeakBandDriver->Link(kRepeater, kPeakBandParameter, 0, 0, true);
}

void cRTABackend::removeCombinedViewer()
{
    // A removal without a matching add leaves the count at 0. Below 0, the next add would miss its
    // step to 1 and link nothing.
    if (mCombinedViewers <= 0 || --mCombinedViewers != 0 || !mCombined || !mPeakBandDriver)
        return;
    mCombined->Link(kRepeater, kCombinedParameter, true);
    mPeakBandDriver->Link(kRepeater, kPeakBandParameter, 1, 0, true);
}

cRTABackend::~cRTABackend()
{
    // Both lists are already empty after UnregisterAndDeleteLater, so this matters for a backend
    // destroyed directly.
    qDeleteAll(mMetersL);
    qDeleteAll(mMetersR);
}

QObject* cRTABackend::muteDriverObject() const
{
    return mMuteDriver;
}

QObject* cRTABackend::levelDriverObject() const
{
    return mLevelDriver;
}

QObject* cRTABackend::peakBandDriverObject() const
{
    return mPeakBandDriver;
}

QObject* cRTABackend::rtaMetersCombined() const
{
    return mCombined ? mCombined->bands() : nullptr;
}

void cRTABackend::UnregisterAndDeleteLater()
{
    // QML lets go of the meters before any of them goes.
    const QList<QObject*> left = std::exchange(mMetersL, {});
    const QList<QObject*> right = std::exchange(mMetersR, {});
    emit metersChanged();
    for (int band = 0; band < std::max(left.size(), right.size()); ++band) {
        if (band < left.size())
            delete left[band];
        if (band < right.size())
            delete right[band];
    }
    if (mMuteDriver)
        mMuteDriver->DestroyDriver();
    if (mLevelDriver)
        mLevelDriver->DestroyDriver();
    mMuteDriver = nullptr;
    mLevelDriver = nullptr;
    // Its destructor takes the poll lock and unregisters it. The member is null before that
    // starts, so the viewer calls and rtaMetersCombined find no object until the event loop
    // deletes the backend.
    delete std::exchange(mCombined, nullptr);
    if (cQtIntegerSwitchDriver* peak = std::exchange(mPeakBandDriver, nullptr)) {
        peak->DestroyDriver();
        peak->deleteLater();
    }
    deleteLater();
}
