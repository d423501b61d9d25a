/*
 * Carries filter values between a cPEQDriverInterface and the band items, and turns them into
 * painter paths. Driver signals enter through the SetBand slots and go on to the band at that
 * index; a band's own change signals come back through lambdas that call the driver's setters.
 * Size and margin changes lay the axes out at once, while band curves, the combined curve and the
 * scale signals wait for InternalActionTick. setQMLPEQObjectAndStart has to run first, as it makes
 * both the tick and the connections from bands to driver.
 */
#include "SystemManager/Processing/EQ/PEQQmlBackEnd.h"

#include "AES-Standards/Convert.h"
#include "VNNet/Core/DebugTrace.h"

#include <QtCore/QTimer>
#include <QtCore/QVariant>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// One caption of the frequency axis; UpdateScale turns hz into an x position through FreqToUWORD
// and shows text as it stands.
struct sFrequencyLabel
{
    double hz;
    const char* text;
};

const sFrequencyLabel kFrequencyLabels[] = {
    {50, "50"}, {100, "100"}, {200, "200"}, {500, "500"}, {1000, "1k"}, {2000, "2k"}, {5000, "5k"}, {10000, "10k"},
};

// Levels in dB that may get a horizontal line and a caption. UpdateScale leaves out those that
// fall on or beyond the graph's edge, so the list need not match the gain range.
const int kLevelLines[] = {20, 12, 6, 0, -6, -12, -20};

cPEQQmlBackEnd2* BackEndOf(QObject* object)
{
    // The cast is unchecked. It holds because scaleTextList and bandList both pass this as the
    // list's object.
    return static_cast<cPEQQmlBackEnd2*>(object);
}

} // namespace

cPEQQmlBackEnd2::cPEQQmlBackEnd2(QObject* parent)
    : cQmlDeclaredObject(parent)
    , mCombinedPath(new QPainterPathWrapper(this))
    , mCombinedPathLine(new QPainterPathWrapper(this))
    , mScaleMinor(new QPainterPathWrapper(this))
    , mScaleMajor(new QPainterPathWrapper(this))
{
    // The axis ends go through the same conversion as the labels and grid lines, so 20 Hz lands
    // exactly on x 0 and 20 kHz on the right edge.
    mMinFrequencyCode = FreqToUWORD(mMinFrequency);
    mMaxFrequencyCode = FreqToUWORD(mMaxFrequency);
    connect(this, &cPEQQmlBackEnd2::heightChanged, this, &cPEQQmlBackEnd2::qmlSizeChanged);
    connect(this, &cPEQQmlBackEnd2::widthChanged, this, &cPEQQmlBackEnd2::qmlSizeChanged);
}

cPEQQmlBackEnd2::~cPEQQmlBackEnd2()
{
    // Scale texts are made without a parent, so the graph has to delete them itself; bands are
    // left to their QObject parent.
    qDeleteAll(mScaleTexts);
    mScaleTexts.clear();
}

// ---------------------------------------------------------------------------------------------
// Lists for QML

QQmlListProperty<cPEQScaleText> cPEQQmlBackEnd2::scaleTextList()
{
    // With only a count and an at function, QML can read this list but neither append to it nor
    // clear it.
    return QQmlListProperty<cPEQScaleText>(this, nullptr, &cPEQQmlBackEnd2::ScaleTextCount,
                                           &cPEQQmlBackEnd2::ScaleTextAt);
}

QQmlListProperty<cPEQQmlBandBase2> cPEQQmlBackEnd2::bandList()
{
    return QQmlListProperty<cPEQQmlBandBase2>(this, nullptr, &cPEQQmlBackEnd2::AppendBand, &cPEQQmlBackEnd2::BandCount,
                                              &cPEQQmlBackEnd2::BandAt, &cPEQQmlBackEnd2::ClearBands);
}

int cPEQQmlBackEnd2::ScaleTextCount(QQmlListProperty<cPEQScaleText>* list)
{
    return BackEndOf(list->object)->mScaleTexts.size();
}

cPEQScaleText* cPEQQmlBackEnd2::ScaleTextAt(QQmlListProperty<cPEQScaleText>* list, int index)
{
    return BackEndOf(list->object)->mScaleTexts.value(index, nullptr);
}

// Called by QML for each band declared in the page. The order of the calls fixes the band index
// used towards the driver.
void cPEQQmlBackEnd2::AppendBand(QQmlListProperty<cPEQQmlBandBase2>* list, cPEQQmlBandBase2* band)
{
    cPEQQmlBackEnd2* self = BackEndOf(list->object);
    if (!band)
        return;
    band->SetBackEnd(self);
    // QML leaves objects in a list unparented, and a band is owned by native code: it belongs
    // to its graph from now on and goes with it.
    if (!band->parent())
        band->setParent(self);
    // mBands gives a band its index and mSumBands feeds the combined curve; both must hold the
    // same bands, so they change together here and in ClearBands.
    self->mBands.append(band);
    self->mSumBands.push_back(band);
    band->SetPixelWidth(self->mPixelWidth);
    band->UpdateSPlaneCalculation();
    emit self->bandListChanged();
    // The new band has no driver values yet. The reset reads all bands again, and does nothing
    // when no driver is set.
    self->ResetDriver();
}

int cPEQQmlBackEnd2::BandCount(QQmlListProperty<cPEQQmlBandBase2>* list)
{
    return BackEndOf(list->object)->mBands.size();
}

cPEQQmlBandBase2* cPEQQmlBackEnd2::BandAt(QQmlListProperty<cPEQQmlBandBase2>* list, int index)
{
    return BackEndOf(list->object)->mBands.value(index, nullptr);
}

// Only empties the lists. The band objects live on until their parent deletes them.
void cPEQQmlBackEnd2::ClearBands(QQmlListProperty<cPEQQmlBandBase2>* list)
{
    cPEQQmlBackEnd2* self = BackEndOf(list->object);
    self->mBands.clear();
    self->mSumBands.clear();
}

// ---------------------------------------------------------------------------------------------
// Driver

void cPEQQmlBackEnd2::setDriver(cPEQDriverInterface* driver)
{
    // Setting the same driver again reads nothing, which is why ResetDriver goes by way of null.
    if (driver == mDriver)
        return;
    if (mDriver) {
        disconnect(mDriver, &cPEQDriverInterface::GainChanged, this, &cPEQQmlBackEnd2::SetBandGain);
        disconnect(mDriver, &cPEQDriverInterface::FreqChanged, this, &cPEQQmlBackEnd2::SetBandFreq);
        disconnect(mDriver, &cPEQDriverInterface::QualityFactorChanged, this, &cPEQQmlBackEnd2::SetBandQualityFactor);
        disconnect(mDriver, &cPEQDriverInterface::TypeChanged, this, &cPEQQmlBackEnd2::SetBandType);
        disconnect(mDriver, &cPEQDriverInterface::FreqRangeChanged, this, &cPEQQmlBackEnd2::SetBandFreqRange);
        disconnect(mDriver, &cPEQDriverInterface::BypassChanged, this, &cPEQQmlBackEnd2::SetBypass);
        disconnect(mDriver, &cPEQDriverInterface::FullyBypassedChanged, this, &cPEQQmlBackEnd2::SetFullyBypassed);
        disconnect(mDriver, &QObject::destroyed, this, &cPEQQmlBackEnd2::PEQDriverDestroyed);
    }
    mDriver = driver;
    if (mDriver) {
        // Connecting comes before reading: the first connection makes the driver start watching,
        // so a change that follows the read below is signalled.
        connect(mDriver, &cPEQDriverInterface::GainChanged, this, &cPEQQmlBackEnd2::SetBandGain);
        connect(mDriver, &cPEQDriverInterface::FreqChanged, this, &cPEQQmlBackEnd2::SetBandFreq);
        connect(mDriver, &cPEQDriverInterface::QualityFactorChanged, this, &cPEQQmlBackEnd2::SetBandQualityFactor);
        connect(mDriver, &cPEQDriverInterface::TypeChanged, this, &cPEQQmlBackEnd2::SetBandType);
        connect(mDriver, &cPEQDriverInterface::FreqRangeChanged, this, &cPEQQmlBackEnd2::SetBandFreqRange);
        connect(mDriver, &cPEQDriverInterface::BypassChanged, this, &cPEQQmlBackEnd2::SetBypass);
        connect(mDriver, &cPEQDriverInterface::FullyBypassedChanged, this, &cPEQQmlBackEnd2::SetFullyBypassed);
        connect(mDriver, &QObject::destroyed, this, &cPEQQmlBackEnd2::PEQDriverDestroyed);
        // The page's bands set the count, and the driver does no range check of its own, so it
        // must know at least as many bands as the page declares.
        for (int index = 0; index < mBands.size(); ++index) {
            const uint i = uint(index);
            SetBandGain(i, mDriver->GetGain(i));
            SetBandFreq(i, mDriver->GetFreq(i));
            SetBandQualityFactor(i, mDriver->GetQualityFactor(i));
            SetBandType(i, mDriver->GetType(i));
            SetBandFreqRange(i, mDriver->GetFreqMin(i), mDriver->GetFreqMax(i));
            SetBypass(i, mDriver->IsBypassed(i));
        }
        SetFullyBypassed(mDriver->IsFullyBypassed());
    }
    emit driverChanged();
}

// Listeners get driverChanged twice, the first time with a null driver.
void cPEQQmlBackEnd2::ResetDriver()
{
    cPEQDriverInterface* driver = mDriver;
    setDriver(nullptr);
    setDriver(driver);
}

// Only the pointer has to go, since Qt drops the connections of a destroyed object itself. The
// bands keep their last values.
void cPEQQmlBackEnd2::PEQDriverDestroyed()
{
    mDriver = nullptr;
    emit driverChanged();
}

// The unsigned compare also catches a negative index: -1 turned into uint is far above any list
// size.
bool cPEQQmlBackEnd2::ValidBand(uint index, const char* function, bool withIndex) const
{
    if (index < uint(mBands.size()))
        return true;
    if (withIndex)
        DebugErrTrace(__FILE__, __LINE__, function, "Band index out of range %d", int(index));
    else
        DebugErrTrace(__FILE__, __LINE__, function, "Band index out of range");
    return false;
}

void cPEQQmlBackEnd2::SetBandGain(uint BandIndex, GAIN Gain)
{
    // The sign survives as a bit pattern: -6 dB is -1536 in 1/256 dB, which a 16-bit UWORD holds
    // as 64000.
    if (ValidBand(BandIndex, __PRETTY_FUNCTION__, true))
        mBands[int(BandIndex)]->SetGain(UWORD(Gain));
}

void cPEQQmlBackEnd2::SetBandFreq(uint BandIndex, UWORD Freq)
{
    if (ValidBand(BandIndex, __PRETTY_FUNCTION__, true))
        mBands[int(BandIndex)]->SetFrequency(Freq);
}

void cPEQQmlBackEnd2::SetBandQualityFactor(uint BandIndex, UWORD QualityFactor)
{
    if (ValidBand(BandIndex, __PRETTY_FUNCTION__, false))
        mBands[int(BandIndex)]->SetQualityFactor(QualityFactor);
}

void cPEQQmlBackEnd2::SetBandFreqRange(uint BandIndex, UWORD FreqMin, UWORD FreqMax)
{
    if (ValidBand(BandIndex, __PRETTY_FUNCTION__, false))
        mBands[int(BandIndex)]->SetFrequencyRangeMinMax(FreqMin, FreqMax);
}

void cPEQQmlBackEnd2::SetBandType(uint BandIndex, UBYTE Type)
{
    if (ValidBand(BandIndex, __PRETTY_FUNCTION__, true))
        mBands[int(BandIndex)]->SetType(Type);
}

void cPEQQmlBackEnd2::SetBypass(uint BandIndex, bool Bypass)
{
    if (ValidBand(BandIndex, __PRETTY_FUNCTION__, false))
        mBands[int(BandIndex)]->SetBypassed(Bypass);
}

void cPEQQmlBackEnd2::SetFullyBypassed(bool Bypass)
{
    if (Bypass == mFullyBypassed)
        return;
    mFullyBypassed = Bypass;
    emit fullyBypassedChanged(Bypass);
    mCombinedDirty = true;
}

// Band values; a report and 0 off the list.
#define VN_BAND_VALUE(expression)                                                                                      \
    if (i < 0 || i >= mBands.size()) {                                                                                 \
        DEBUG_ERR_TRACE("Band index out of range");                                                                    \
        return 0;                                                                                                      \
    }                                                                                                                  \
    return expression

GAIN cPEQQmlBackEnd2::GetBandGain(int i) const
{
    // The macro holds the return statements for both outcomes, so nothing placed after it would
    // run.
    VN_BAND_VALUE(mBands[i]->Gain());
}

UWORD cPEQQmlBackEnd2::GetBandFreq(int i) const
{
    VN_BAND_VALUE(mBands[i]->Frequency());
}

UWORD cPEQQmlBackEnd2::GetBandQualityFactor(int i) const
{
    VN_BAND_VALUE(mBands[i]->QualityFactor());
}

UWORD cPEQQmlBackEnd2::GetBandFreqRangeMin(int i) const
{
    VN_BAND_VALUE(mBands[i]->FrequencyRangeMinCode());
}

UWORD cPEQQmlBackEnd2::GetBandFreqRangeMax(int i) const
{
    VN_BAND_VALUE(mBands[i]->FrequencyRangeMaxCode());
}

UBYTE cPEQQmlBackEnd2::GetBandType(int i) const
{
    VN_BAND_VALUE(mBands[i]->GetType());
}

#undef VN_BAND_VALUE

// Sends the value the band holds now, read back through GetBandFreq, as the signal's own arguments
// are not used. Without a driver the edit stays in the band.
void cPEQQmlBackEnd2::BandFreqChanged(int i)
{
    if (mDriver)
        mDriver->SetBandFreq(uint(i), GetBandFreq(i));
}

void cPEQQmlBackEnd2::BandGainChanged(int i)
{
    if (mDriver)
        mDriver->SetBandGain(uint(i), GetBandGain(i));
}

void cPEQQmlBackEnd2::BandQualityFactorChanged(int i)
{
    if (mDriver)
        mDriver->SetBandQualityFactor(uint(i), GetBandQualityFactor(i));
}

void cPEQQmlBackEnd2::BandFreqRangeChanged(int i)
{
    if (mDriver)
        mDriver->SetBandFreqRange(uint(i), GetBandFreqRangeMin(i), GetBandFreqRangeMax(i));
}

void cPEQQmlBackEnd2::BandTypeChanged(int i)
{
    if (mDriver)
        mDriver->SetBandType(uint(i), GetBandType(i));
}

void cPEQQmlBackEnd2::ConnectBandsToDriver()
{
    // Old connections go first, or a second start would send every edit to the driver twice.
    for (const QMetaObject::Connection& connection : mBandConnections)
        disconnect(connection);
    mBandConnections.clear();
    // Each lambda captures the index by value, so it stands for the band's place in the list at
    // the time of this call.
    for (int i = 0; i < mBands.size(); ++i) {
        cPEQQmlBandBase2* band = mBands[i];
        mBandConnections.append(connect(band, &cPEQQmlBandBase2::FreqChanged, this, [this, i] { BandFreqChanged(i); }));
        mBandConnections.append(connect(band, &cPEQQmlBandBase2::GainChanged, this, [this, i] { BandGainChanged(i); }));
        mBandConnections.append(
            connect(band, &cPEQQmlBandBase2::QualityFactorChanged, this, [this, i] { BandQualityFactorChanged(i); }));
    }
}

// ---------------------------------------------------------------------------------------------
// Start, tick and size

void cPEQQmlBackEnd2::setQMLPEQObjectAndStart(QObject* item)
{
    mQmlItem = item;
    InitBasedOnSize();
    // An item without an overviewMode property yields an invalid QVariant, which reads as false.
    if (item)
        mOverviewMode = item->property("overviewMode").toBool();
    ConnectBandsToDriver();
    // A repeated start reuses the timer; start() then just begins the interval afresh.
    if (!mTickTimer) {
        mTickTimer = new QTimer(this);
        mTickTimer->setInterval(kTickMs);
        connect(mTickTimer, &QTimer::timeout, this, &cPEQQmlBackEnd2::InternalActionTick);
    }
    mTickTimer->start();
}

void cPEQQmlBackEnd2::setPinchDelta(double PinchDelta)
{
    for (cPEQQmlBandBase2* band : mBands)
        if (band->bandSelected())
            band->setPinchDelta(PinchDelta);
}

void cPEQQmlBackEnd2::InternalActionTick()
{
    // Bands come before the sum because UpdateCombinedCalculation reads their Levels(). However
    // many values changed since the last tick, each band is recalculated once and the sum is built
    // once.
    for (cPEQQmlBandBase2* band : mBands) {
        if (!band->NeedsRecalculation())
            continue;
        band->UpdateSPlaneCalculation();
        mCombinedDirty = true;
        band->ClearRecalculation();
        band->UpdateQML();
    }
    if (mCombinedDirty) {
        UpdateCombinedCalculation();
        mCombinedDirty = false;
    }
    // ClearScaleTextList has already announced the emptied list; this signal announces the
    // refilled one, and merges several layouts into one.
    if (mScaleChanged) {
        emit scaleTextListChanged();
        emit zeroYPosChanged();
        mScaleChanged = false;
    }
}

void cPEQQmlBackEnd2::setAllowSizeChanges(bool allow)
{
    mAllowSizeChanges = allow;
    // Catches up with a height or width that was stored while size changes were not allowed.
    if (allow)
        qmlSizeChanged();
}

void cPEQQmlBackEnd2::qmlSizeChanged()
{
    if (!mAllowSizeChanges || mHeight <= 0 || mWidth <= 0)
        return;
    // Whole pixels only: growing from 300.2 to 300.8 gives 300 both times and causes no new
    // layout.
    const int height = int(mHeight);
    const int width = int(mWidth);
    // Below one pixel a column count of 0 would divide by zero.
    if (height < 1 || width < 1 || (height == mPixelHeight && width == mPixelWidth))
        return;
    mPixelHeight = height;
    mPixelWidth = width;
    InitBasedOnSize();
    for (cPEQQmlBandBase2* band : mBands)
        band->MarkForRecalculation();
}

void cPEQQmlBackEnd2::setHeight(double height)
{
    if (qFuzzyCompare(height, mHeight))
        return;
    mHeight = height;
    emit heightChanged(height);
}

void cPEQQmlBackEnd2::setWidth(double width)
{
    if (qFuzzyCompare(width, mWidth))
        return;
    mWidth = width;
    emit widthChanged(width);
}

void cPEQQmlBackEnd2::setXScaleMargin(float margin)
{
    if (margin == mXScaleMargin)
        return;
    mXScaleMargin = margin;
    emit xScaleMarginChanged();
    UpdateScale();
}

void cPEQQmlBackEnd2::setYScaleMargin(float margin)
{
    if (margin == mYScaleMargin)
        return;
    mYScaleMargin = margin;
    emit yScaleMarginChanged();
    UpdateScale();
}

void cPEQQmlBackEnd2::InitBasedOnSize()
{
    // An empty or upside-down level range would make every y infinite.
    if (mGainRangeMax > mGainRangeMin)
        mPixelsPerDb = double(mPixelHeight) / (int(mGainRangeMax) - int(mGainRangeMin));
    else
        DEBUG_ERR_TRACE("Gain range %d to %d dB is empty, scale kept", int(mGainRangeMin), int(mGainRangeMax));
    for (cPEQQmlBandBase2* band : mBands)
        band->SetPixelWidth(mPixelWidth);
    UpdateScale();
}

// ---------------------------------------------------------------------------------------------
// Geometry

double cPEQQmlBackEnd2::GetGraphPosFromFreq(UWORD code) const
{
    // Linear in the code, not in hertz. With codes 10699 to 56621 and 649 pixels, code 33660 is
    // halfway and gives 324.5; codes outside the range land outside the graph.
    const int product = (int(code) - int(mMinFrequencyCode)) * mPixelWidth;
    return double(product) / double(int(mMaxFrequencyCode) - int(mMinFrequencyCode));
}

UWORD cPEQQmlBackEnd2::GetFreqFromGraphPos(UWORD x) const
{
    // An x beyond the right edge counts as the edge and gives the highest code. The division
    // truncates: x 324 of 649 gives 10699 + 22925 = 33624.
    const int column = std::min(int(x), mPixelWidth);
    return UWORD(mMinFrequencyCode + ((int(mMaxFrequencyCode) - int(mMinFrequencyCode)) * column) / mPixelWidth);
}

double cPEQQmlBackEnd2::GetGraphPosFromGain(double dB) const
{
    // Row 0 is the top of the range, so y grows as the gain falls: at 8.125 pixels per dB, 6 dB
    // gives 14 * 8.125 + 0.5 = 114.25.
    return (mGainRangeMax - dB) * mPixelsPerDb + 0.5;
}

double cPEQQmlBackEnd2::GetGainFromGraphPos(UWORD y) const
{
    const int row = std::min(int(y), mPixelHeight);
    // Row 65 at 8.125 pixels per dB is 8 dB below the top, so 12 dB, returned as 3072. Rows below
    // the graph count as its bottom.
    return (mGainRangeMax - row / mPixelsPerDb) * 256.0;
}

double cPEQQmlBackEnd2::zeroYPos() const
{
    // Rounded to the middle of a pixel row, the same y that UpdateScale uses for its 0 dB line, so
    // the two coincide.
    return std::floor(GetGraphPosFromGain(0.0)) + 0.5;
}

// ---------------------------------------------------------------------------------------------
// Scale and combined curve

void cPEQQmlBackEnd2::ClearScaleTextList()
{
    QList<cPEQScaleText*> old;
    // The member is emptied before the signal, so a delegate that reads the list in response finds
    // no text that is about to be deleted.
    old.swap(mScaleTexts);
    emit scaleTextListChanged();
    // Later: the page's delegates let go of them as the list change reaches them.
    for (cPEQScaleText* text : old)
        text->deleteLater();
}

void cPEQQmlBackEnd2::UpdateScale()
{
    QPainterPath major;
    QPainterPath minor;
    const int bottom = int(mPixelHeight - mXScaleMargin);
    float f = float(mMinFrequency);
    // Follows the leading digit: 20 Hz makes it 2, 90 Hz makes it 9 and 100 Hz makes it 10, which
    // draws a major line and starts over at 1. Major lines thus fall on 100, 1000 and 10000 Hz.
    int counter = 1;
    while (mMaxFrequency > double(f)) {
        // The step is the power of ten at or below f: 10 from 20 to 90 Hz, 100 from 100 to 900 Hz,
        // and so on.
        const float step = float(std::pow(10.0, std::floor(std::log10(double(f)))));
        ++counter;
        const UWORD x = UWORD(int(GetGraphPosFromFreq(FreqToUWORD(double(f)))));
        if (int(x) >= int(mYScaleMargin)) {
            QPainterPath& path = counter == 10 ? major : minor;
            path.moveTo(x + 0.5, 0);
            path.lineTo(x + 0.5, bottom);
            if (counter == 10)
                counter = 1;
        }
        f = f + step;
    }

    ClearScaleTextList();
    for (const sFrequencyLabel& label : kFrequencyLabels)
        mScaleTexts.append(
            new cPEQScaleText(QString::fromLatin1(label.text),
                              QPointF(GetGraphPosFromFreq(FreqToUWORD(label.hz)), mPixelHeight - mXScaleMargin / 2.0)));

    for (int level : kLevelLines) {
        const double y = GetGraphPosFromGain(level);
        // Lines at the very edge are dropped with their captions. With the default range and 325
        // pixels, 20 dB lies at 0.5 and -20 dB at 325.5, so neither is drawn, while 12 dB at 65.5
        // is.
        if (std::floor(y) <= 0 || std::ceil(y) >= mPixelHeight - 1)
            continue;
        if (level == 0) {
            major.moveTo(0, std::floor(y) + 0.5);
            major.lineTo(mPixelWidth, std::floor(y) + 0.5);
        } else {
            minor.moveTo(0, y + 0.5);
            minor.lineTo(mPixelWidth, y + 0.5);
        }
        // Captions carry no sign: 12 and -12 both read "12", centred in the left margin.
        mScaleTexts.append(new cPEQScaleText(QString::number(std::abs(level)), QPointF(mYScaleMargin / 2.0, y)));
    }
    mScaleMajor->setPainterPath(major);
    mScaleMinor->setPainterPath(minor);
    mScaleChanged = true;
}

void cPEQQmlBackEnd2::UpdateCombinedCalculation()
{
    QVector<QPointF> points;
    points.reserve(mPixelWidth + 1);
    for (int x = 0; x <= mPixelWidth; ++x) {
        double sum = 0;
        // Filters in series multiply their gains, so their levels in dB add up. A band whose curve
        // is shorter than the current column adds nothing there, which keeps the index in range.
        for (const cPEQQmlBandBase2* band : mSumBands)
            if (band->addToCombined() && !band->bypassed() && size_t(x) < band->Levels().size())
                sum += band->Levels()[size_t(x)];
        points.append(QPointF(x, (mGainRangeMax - sum) * mPixelsPerDb + 0.5));
    }
    const QVector<QPointF> simplified = cPEQQmlBandBase2::SimplifyCurve(points);
    const double zeroY = GetGraphPosFromGain(0.0);
    QPainterPath fill;
    // The area starts and ends on the 0 dB line, so boosts fill above it and cuts below.
    fill.moveTo(0, zeroY);
    for (const QPointF& point : simplified)
        fill.lineTo(point);
    fill.lineTo(mWidth, zeroY);
    fill.closeSubpath();
    QPainterPath line;
    for (int i = 0; i < simplified.size(); ++i) {
        const QPointF& point = simplified[i];
        if (i == 0)
            line.moveTo(point);
        else if (std::isfinite(point.x()) && std::isfinite(point.y()))
            line.lineTo(point);
    }
    // A lone moveTo draws nothing. Returning before either path is set leaves the previous fill
    // and line in place together.
    if (line.elementCount() < 2) {
        DEBUG_ERR_TRACE("CombinedPathLine.elementCount() < 2");
        return;
    }
    mCombinedPath->setPainterPath(fill);
    mCombinedPathLine->setPainterPath(line);
}
