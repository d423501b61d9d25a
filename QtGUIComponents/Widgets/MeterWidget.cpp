/*
 * Turns levels and peaks from a meter driver into pixel lengths on a child bar, and gives that bar
 * pictures drawn by the graphics factory or scaled from the user's own. Init stores look, range
 * and pictures, then runs SetScale, which fits the bar inside the border, measures it and rebuilds
 * the pictures; resizes and range changes take the same path. Levels come in through
 * NewMeterValueLog and reach the bar in UpdateMeter, under the mutex that also guards the scale.
 * Changes of toggle, overlay or scale style go through the RequestPixmapUpdate signal, so that
 * pictures are built on the GUI thread.
 */
#include "QtGUIComponents/Widgets/MeterWidget.h"

#include "QtGUIComponents/BasicGraphicsFactory/BasicGraphicsFactory.h"
#include "QtGUIComponents/Widgets/DrawingUtility.h"
#include "QtGUIComponents/Widgets/GraphicsFactoryInterface.h"
#include "VNNet/Core/DebugTrace.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <cstdlib>

namespace {

/// One look of the meter: the factory's names, the bar's direction, the inset without user
/// pictures, whether Init turns the overlay off, whether the scale offset goes into the ids and
/// whether the display shows values without ballistics.
struct sMeterLook
{
    const char* mName;
    const char* mSecondName; // toggle off (gain-reduction looks) or a stereo channel; null: none
    bool mNamesFollowToggle;
    bool mNormalDirection;
    int mBorder;
    bool mOverlayOff;
    bool mOffsetAdded;
    bool mNoBallistics;
};

// Indexed by the value of eMeterStyle, so the rows must stay in the order of that enum. Style 2,
// for example, is the third row: GR_METER while the display-state toggle is on, GREY_GR_METER
// while it is off.
constexpr sMeterLook kLooks[] = {
    {"METER_STYLE_DEFAULT", "METER_STEREO_STYLE_DEFAULT", false, true, 1, false, true, true},
    {"METER_STYLE_DEFAULT", "METER_STEREO_STYLE_DEFAULT", false, true, 1, false, true, false},
    {"GR_METER", "GREY_GR_METER", true, false, 1, false, false, false},
    {"GR_METER", "GREY_GR_METER", true, false, 0, false, true, false},
    {"SQUARE_THREE_COLOUR_METER", nullptr, false, true, 0, true, true, true},
    {"SQUARE_THREE_COLOUR_METER", nullptr, false, true, 0, true, true, false},
    {"SQUARE_GREEN_METER", nullptr, false, true, 0, true, true, false},
    {"SQUARE_GREEN_METER", nullptr, false, false, 0, true, true, false},
    {"SQUARE_RED_METER", nullptr, false, true, 0, true, true, false},
    {"SQUARE_RED_METER", nullptr, false, false, 0, false, false, false},
    {"DEFAULT_TINY_METER", "DEFAULT_TINY_STEREO_METER", false, true, 1, true, true, true},
    {"TINY_GR_METER", "TINY_GREY_GR_METER", true, false, 1, true, false, false},
    {"SQUARE_ORANGE_METER", nullptr, false, true, 1, true, true, false},
    {"SQUARE_GREY_METER", nullptr, false, true, 1, true, true, false},
};
// Taken from the table itself, so that the range check in Look follows when a row is added.
constexpr int kLookCount = int(sizeof(kLooks) / sizeof(kLooks[0]));

/// The look of a style; null for a style the table does not know.
const sMeterLook* Look(int style)
{
    // The enum has int underneath, so a cast value may be negative or past the last row; both give
    // null, and each caller has to cope with that.
    return style >= 0 && style < kLookCount ? &kLooks[style] : nullptr;
}

/// Only the default and the tiny looks draw the two halves of a stereo pair.
bool DrawsStereo(const sMeterLook* look)
{
    // A second name serves one of two purposes, and mNamesFollowToggle tells which: when it is
    // set, the name is the toggle-off variant and not a stereo one.
    return look && look->mSecondName && !look->mNamesFollowToggle;
}

const QString kOpaqueBackground = QStringLiteral("background-color: rgb(77, 77, 79);");

using tFactory = cGraphicsFactoryInterface<cBasicGraphicsFactory>;

} // namespace

// ---------------------------------------------------------------------------------------------

cMeterWidgetBase::cMeterWidgetBase(QWidget* parent)
    : cSquishableWidget(parent)
{
}

// When this runs the derived part is already destroyed, so a receiver must treat the sender as an
// address to forget and not call into the meter.
cMeterWidgetBase::~cMeterWidgetBase()
{
    emit AboutToBeDeleted();
}

void cMeterWidgetBase::SetName(const char* name)
{
    setObjectName(QString::fromUtf8(name));
}

// Announces without deleting anything. The destructors emit the same signal later, so a receiver
// still connected hears it again and must bear repeats.
void cMeterWidgetBase::SignalDeletion()
{
    emit AboutToBeDeleted();
}

// ---------------------------------------------------------------------------------------------

cMeterWidget::cMeterWidget(QWidget* parent)
    : cMeterWidgetBase(parent)
{
    resize(5, 125);
    // A child of this widget, so Qt deletes the bar together with it; no other code may own it.
    mBar = new cBasicMeterWidget(this);
    mMeterLength = mBar->GetMaxPixels();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // With an automatic connection, an emission on the driver's thread is queued to the GUI
    // thread, where pixmaps may be built, while one on the GUI thread runs UpdatePixmaps at once.
    connect(this, &cMeterWidget::RequestPixmapUpdate, this, &cMeterWidget::UpdatePixmaps, Qt::AutoConnection);
}

cMeterWidget::~cMeterWidget()
{
    // Emitted here while the meter is still whole; the base destructor emits once more.
    emit AboutToBeDeleted();
    mBackground = QPixmap();
}

// May be called again to change look or range. The images are kept by pointer and read at each
// rebuild, not copied here. A style outside the table leaves the bar's direction, the overlay and,
// without user pictures, the border as they were.
void cMeterWidget::Init(short bottom, short top, eMeterStyle style, sMeterWidgetImages* images, short scaleOffset)
{
    mStyle = style;
    const sMeterLook* look = Look(style);
    if (look) {
        // The overlay is turned off here but not on: a look that allows it leaves an earlier
        // DisableOverlay in force. For a look that turns it off, DisableOverlay(false) has effect
        // only after Init.
        mBar->SetNormalDirection(look->mNormalDirection);
        if (look->mOverlayOff)
            mOverlay.store(false);
    }
    {
        // The driver's thread may be turning a level into a length at this moment, so both ends of
        // the range change in one locked step.
        std::lock_guard<std::mutex> lock(mValueMutex);
        mImages = images;
        mBottom = bottom;
        mTop = top;
    }
    mScaleOffset = scaleOffset;
    // Must come before SetScale below, which returns at once while this is false.
    mSetUp = true;

    // A missing alternative counts as opaque, because the main picture is then shown in its place.
    const auto opaque = [](const QImage& image) { return image.isNull() || !image.hasAlphaChannel(); };
    bool madeOpaque = false;
    if (!images || (!images->mInactiveImage.hasAlphaChannel() && !images->mActiveImage.hasAlphaChannel() &&
                    opaque(images->mAlternativeInactiveImage) && opaque(images->mAlternativeActiveImage))) {
        mBar->MakeOpaque();
        madeOpaque = true;
    }
    if (images)
        mBorder = 0;
    else if (look)
        mBorder = look->mBorder;
    // Qt does not clear the area behind a widget that has this attribute. With no border the
    // opaque bar covers the whole widget, so nothing stale can show; with a border the rim would
    // be left to paintEvent.
    if (madeOpaque && mBorder == 0) {
        setStyleSheet(kOpaqueBackground);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    SetScale();
    // Puts the last known level on the new scale, so the bar does not wait for the driver's next
    // value.
    UpdateMeter();
}

void cMeterWidget::SetScale()
{
    if (!mSetUp) {
        DEBUG_ERR_TRACE("SetScale() on cMeterWidget before Setup() (did you call SetStereo()?)");
        return;
    }
    // The geometry is set before the length is read below, as the length belongs to the new size.
    // A 5 by 125 widget with a border of 1 leaves the bar 3 by 123.
    mBar->setGeometry(mBorder, mBorder, width() - 2 * mBorder, height() - 2 * mBorder);
    {
        std::lock_guard<std::mutex> lock(mValueMutex);
        mMeterLength = mBar->GetMaxPixels();
        // Equal ends give an infinite scale: gains then show as nothing or the whole length.
        mPixelsPerUnit = float(mMeterLength) / float(std::abs(int(mTop) - int(mBottom)));
        if (mStepped)
            mPixelsPerStep = float(mMeterLength) / float(mStepCount);
    }
    // Called after the lock is released, so the driver's thread does not wait while pictures are
    // drawn.
    UpdatePixmaps();
}

int cMeterWidget::LengthOfGain(short gain) const
{
    // The two ends are settled first, so the division below is reached only with bottom < gain <
    // top, and its divisor cannot be zero.
    if (gain <= mBottom)
        return 0;
    if (gain >= mTop)
        return mMeterLength;
    // Multiplied before dividing, so that a gain a whole fraction up the scale gets exactly that
    // fraction of the length rather than one pixel less from a rounded pixels-per-unit.
    const int length = int(double(int(gain) - int(mBottom)) * mMeterLength / std::abs(int(mTop) - int(mBottom)));
    // Example: bottom -15360, top 0 and a length of 120 pixels put a gain of -7680 at 7680 * 120 /
    // 15360 = 60 pixels. Fractions are cut off, not rounded.
    return std::max(0, std::min(length, mMeterLength));
}

void cMeterWidget::UpdateMeter()
{
    // The bar is set under the lock, so that a level from the driver's thread and a rescale on
    // the GUI thread leave the bar with the newer of the two.
    std::lock_guard<std::mutex> lock(mValueMutex);
    if (mStepped) {
        // Counts the thresholds at or below the level and stops at the first one above it, so the
        // thresholds have to be in ascending order. Without thresholds no step is reached.
        int reached = 0;
        if (mStepThresholds)
            while (reached < mStepCount && mStepThresholds[reached] <= mLevel)
                ++reached;
        // With every step reached the full length is taken directly, since count times the rounded
        // step width could be cut to one pixel less. Example: 12 steps on 125 pixels are about
        // 10.42 pixels each, so 11 steps give 114 pixels and 12 give 125.
        int length = mMeterLength;
        if (reached != mStepCount)
            length = std::max(0, std::min(int(float(reached) * mPixelsPerStep), mMeterLength));
        // Stepped meters show the level alone; the peak is not passed on.
        mBar->SetLevelInPixels(length);
        return;
    }
    mBar->SetLevelAndPeakInPixels(LengthOfGain(mLevel), LengthOfGain(mPeak));
}

void cMeterWidget::NewMeterValueLog(short level, short peak)
{
    {
        // The lock ends with this block because UpdateMeter takes the same mutex, which is not
        // recursive. If another value gets in between, UpdateMeter simply shows the newer one.
        std::lock_guard<std::mutex> lock(mValueMutex);
        mLevel = level;
        mPeak = peak;
    }
    UpdateMeter();
}

void cMeterWidget::SetMinAndMaxGain(short bottom, short top)
{
    {
        std::lock_guard<std::mutex> lock(mValueMutex);
        mBottom = bottom;
        mTop = top;
    }
    SetScale();
    UpdateMeter();
}

// Meant to follow Init. Called earlier, it stores the channel but SetScale only traces an error;
// Init then picks the stored channel up.
void cMeterWidget::SetStereoChannel(eStereoChannel channel)
{
    mStereoChannel = channel;
    SetScale();
}

// Switches to steps for good, as nothing sets mStepped back. SetScale works out the step width
// again at each change of size.
void cMeterWidget::SetStepped(unsigned char count, short* thresholds, cBasicMeterWidget::eAlignment alignment)
{
    mBar->SetAlignment(alignment);
    {
        std::lock_guard<std::mutex> lock(mValueMutex);
        mStepped = true;
        mStepCount = count;
        mStepThresholds = thresholds;
        mPixelsPerStep = float(mMeterLength) / float(count);
    }
    UpdateMeter();
}

void cMeterWidget::SetAlignment(cBasicMeterWidget::eAlignment alignment)
{
    if (mBar->GetAlignment() == alignment)
        return;
    mBar->SetAlignment(alignment);
    {
        std::lock_guard<std::mutex> lock(mValueMutex);
        if (mStepped)
            mPixelsPerStep = float(mMeterLength) / float(mStepCount);
    }
    UpdateMeter();
}

void cMeterWidget::SetConnected(bool connected)
{
    mBar->SetDisconnected(!connected);
    cDrawingUtility::Update(mBar);
}

void cMeterWidget::SetDisplayStateToggle(bool on)
{
    // exchange gives the old value in one atomic step, so repeated calls with the same state cost
    // no rebuild of the pictures.
    if (mDisplayStateToggle.exchange(on) != on)
        emit RequestPixmapUpdate();
}

void cMeterWidget::DisableOverlay(bool disable)
{
    if (mOverlay.load() == !disable)
        return;
    mOverlay.store(!disable);
    // Before Init there is no look or range to draw from, so the flag is only stored and Init
    // builds the pictures.
    if (mSetUp)
        emit RequestPixmapUpdate();
}

void cMeterWidget::ShowScaleNumbers(bool show)
{
    // The flag is kept the other way round: numbers shown means mLineScale is false and the
    // factory ids end in NUMERICAL_SCALE.
    if (mLineScale.load() == !show)
        return;
    mLineScale.store(!show);
    if (mSetUp)
        emit RequestPixmapUpdate();
}

void cMeterWidget::IgnoreMeterSuppression(bool ignore)
{
    (void)ignore;
}

// May run on the driver's thread, hence the atomic style. An unknown style answers true, like the
// first row, whose name MeterName also falls back to.
bool cMeterWidget::UseDisplayValueNoBallistics()
{
    const sMeterLook* look = Look(mStyle.load());
    return !look || look->mNoBallistics;
}

int cMeterWidget::GetMeterLevelProperty() const
{
    std::lock_guard<std::mutex> lock(mValueMutex);
    return mLevel;
}

void cMeterWidget::SetName(const char* name)
{
    cMeterWidgetBase::SetName(name);
    mBar->setObjectName(QStringLiteral("BasicMeterWidget:%1").arg(QString::fromUtf8(name)));
}

QSize cMeterWidget::sizeHint() const
{
    return minimumSizeHint();
}

QSize cMeterWidget::minimumSizeHint() const
{
    // One half of a stereo pair may shrink to 2 pixels, a mono meter to 5. The channel therefore
    // has to be set before a layout relies on the hint.
    return mStereoChannel == eMono ? QSize(5, 3) : QSize(2, 3);
}

QString cMeterWidget::MeterName() const
{
    const sMeterLook* look = Look(mStyle.load());
    if (!look)
        return QStringLiteral("METER_STYLE_DEFAULT");
    // Tested before the channel, so a gain-reduction look ignores the stereo channel and picks its
    // name by the toggle alone.
    if (look->mNamesFollowToggle)
        return QString::fromLatin1(mDisplayStateToggle.load() ? look->mName : look->mSecondName);
    if (DrawsStereo(look) && mStereoChannel != eMono)
        return QString::fromLatin1(look->mSecondName);
    return QString::fromLatin1(look->mName);
}

void cMeterWidget::UpdatePixmaps()
{
    if (mImages)
        CreatePixmapsFromImages();
    else
        GetPixmapsFromGraphicsFactory();
    cDrawingUtility::Update(mBar);
    cDrawingUtility::Update(this);
}

QPixmap cMeterWidget::CreateScaledPixmap(const QImage& image, const QSize& size)
{
    // A new pixmap has undefined contents, so it is cleared first; otherwise garbage would show
    // through transparent parts of the picture. The picture is stretched to the size without
    // keeping its proportions.
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    cDrawingUtility::SetHighQuality(painter);
    painter.drawImage(QRect(0, 0, size.width(), size.height()), image);
    return pixmap;
}

void cMeterWidget::CreatePixmapsFromImages()
{
    // Each picture falls back on its own: with only an alternative active picture given, toggle
    // off shows that one beside the normal inactive one.
    const bool alternative = !mDisplayStateToggle.load();
    const QImage& inactive = alternative && !mImages->mAlternativeInactiveImage.isNull()
                                 ? mImages->mAlternativeInactiveImage
                                 : mImages->mInactiveImage;
    const QImage& active = alternative && !mImages->mAlternativeActiveImage.isNull() ? mImages->mAlternativeActiveImage
                                                                                     : mImages->mActiveImage;
    mBar->SetImages(CreateScaledPixmap(inactive, mBar->size()), CreateScaledPixmap(active, mBar->size()));
    // A null background makes paintEvent draw nothing, which clears away a factory background left
    // by an earlier Init.
    mBackground = QPixmap();
}

void cMeterWidget::GetPixmapsFromGraphicsFactory()
{
    const sMeterLook* look = Look(mStyle.load());
    if (!look)
        DEBUG_ERR_TRACE("Meter graphics NYI");
    const QString name = MeterName();
    // Shifts only the numbers in the ids, not the scale that LengthOfGain uses. An unknown style
    // gets the offset too.
    const int offset = !look || look->mOffsetAdded ? mScaleOffset : 0;
    // Read without the mutex: both ends are written on the GUI thread alone, and this runs there.
    const int bottom = int(mBottom) + offset;
    const int top = int(mTop) + offset;
    const bool horizontal = mBar->GetAlignment() == cBasicMeterWidget::eHorizontal;
    // The factory draws meters upright, so a horizontal bar of 120 by 10 asks for 10 by 120 and is
    // turned at the end.
    const QSize meterSize = horizontal ? mBar->size().transposed() : mBar->size();

    tFactory* factory = tFactory::Instance();
    const bool stereo = DrawsStereo(look) && mStereoChannel != eMono;
    QString text;
    if (stereo) {
        text = name + (mStereoChannel == eLeft ? QStringLiteral(" LEFT Min:**%1** Max:**%2** ")
                                               : QStringLiteral(" RIGHT Min:**%1** Max:**%2** "))
                          .arg(bottom)
                          .arg(top);
        // The background takes the size of the whole widget, while the bar's pictures take the
        // bar's size. The stereo background id carries channel and range; the mono one is the bare
        // name.
        mBackground =
            QPixmap::fromImage(factory->GetImage<cBasicGraphicsFactory::StereoMeterBorderedBackground>(size(), text));
    } else {
        mBackground =
            QPixmap::fromImage(factory->GetImage<cBasicGraphicsFactory::MeterBorderedBackground>(size(), name));
        text = name + QStringLiteral(" Mono Min:**%1** Max:**%2** ").arg(bottom).arg(top);
    }

    QImage active;
    QImage inactive;
    // A finished id reads, for example, "METER_STYLE_DEFAULT Mono Min:**-15360** Max:**0**
    // ACTIVE_LINE_SCALE". Range and state are part of it, so another range asks for another
    // picture.
    if (mOverlay.load()) {
        const QString activeId = text + (mLineScale.load() ? "ACTIVE_LINE_SCALE" : "ACTIVE_NUMERICAL_SCALE");
        const QString inactiveId = text + (mLineScale.load() ? "INACTIVE_LINE_SCALE" : "INACTIVE_NUMERICAL_SCALE");
        if (stereo) {
            active = factory->GetImage<cBasicGraphicsFactory::ScaledStereoMeter>(meterSize, activeId);
            inactive = factory->GetImage<cBasicGraphicsFactory::ScaledStereoMeter>(meterSize, inactiveId);
        } else {
            active = factory->GetImage<cBasicGraphicsFactory::ScaledMeter>(meterSize, activeId);
            inactive = factory->GetImage<cBasicGraphicsFactory::ScaledMeter>(meterSize, inactiveId);
        }
    } else if (stereo) {
        active = factory->GetImage<cBasicGraphicsFactory::StereoMeterGradient>(meterSize, text + "ACTIVE");
        inactive = factory->GetImage<cBasicGraphicsFactory::StereoMeterGradient>(meterSize, text + "INACTIVE");
    } else {
        active = factory->GetImage<cBasicGraphicsFactory::MeterGradient>(meterSize, text + "ACTIVE");
        inactive = factory->GetImage<cBasicGraphicsFactory::MeterGradient>(meterSize, text + "INACTIVE");
    }
    QPixmap activePixmap = QPixmap::fromImage(active);
    QPixmap inactivePixmap = QPixmap::fromImage(inactive);
    if (horizontal) {
        // Drawn upright, then turned so that the bottom of the picture comes to the left.
        cDrawingUtility::RotateByDegrees(activePixmap, 90);
        cDrawingUtility::RotateByDegrees(inactivePixmap, 90);
    }
    mBar->SetImages(inactivePixmap, activePixmap);
}

void cMeterWidget::paintEvent(QPaintEvent* event)
{
    (void)event;
    if (!mSetUp || mBackground.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(QRect(0, 0, width(), height()), mBackground);
}

void cMeterWidget::resizeEvent(QResizeEvent* event)
{
    cMeterWidgetBase::resizeEvent(event);
    // A resize may arrive before Init, when there is nothing to scale yet; Init takes the size it
    // finds.
    if (!mSetUp)
        return;
    SetScale();
    UpdateMeter();
}
