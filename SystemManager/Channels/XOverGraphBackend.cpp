/*
 * Turns one zone's crossover settings into line paths, marker positions and scale labels for a QML
 * graph. The scale is built once, in the constructor, since it depends on constants alone.
 * Choosing a zone connects its change signal to a short single-shot timer, and the timeout reads
 * slopes and frequency codes from the zone, has each way's outline computed as a few points and
 * stores them as paths. Horizontal positions are linear in the UWORD frequency code, not in hertz,
 * which is why a skirt of constant dB per octave is a straight line.
 */
#include "SystemManager/Channels/XOverGraphBackend.h"

#include "AES-Standards/Convert.h"
#include "QtGUIComponents/Common/ThemeColours.h"
#include "QtGUIComponents/PathItems/PEQScaleText.h"
#include "QtGUIComponents/PathItems/PainterPathWrapper.h"
#include "SystemManager/Channels/ZoneChannelBackend.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Core/ParamHubDrivers.h"

#include <QtGui/QPainterPath>

#include <cmath>

namespace {
// dB per octave by slope index. Several indices share a steepness, so an index can't be recovered
// from its slope.
constexpr std::array<int, 7> kSlopes{12, 18, 24, 48, 12, 24, 6};
constexpr int kDefaultSlope = 24;
} // namespace

cXOverGraphBackend::cXOverGraphBackend(cConnectedUnit& unit, QObject* parent)
    : cQObjectCppOwned(parent)
    , mUnit(unit)
    , mUwordFMin(FreqToUWORD(kMinFrequency))
    , mUwordFMax(FreqToUWORD(kMaxFrequency))
{
    // Parented to this object, so Qt deletes the wrappers with it; the scale texts are deleted by
    // hand instead.
    for (QPainterPathWrapper*& path : mPaths)
        path = new QPainterPathWrapper(this);
    mUpdateTimer.setSingleShot(true);
    mUpdateTimer.setInterval(kUpdateDelayMs);
    connect(&mUpdateTimer, &QTimer::timeout, this, &cXOverGraphBackend::UpdateVisuals);
    UpdateScale();
}

cXOverGraphBackend::~cXOverGraphBackend()
{
    ClearScaleTextList();
}

// An index outside the table yields 24, never zero, so WayPoints can divide by the result even for
// an outer slope of 0, which it passes as -1.
int cXOverGraphBackend::SlopedBPerOctave(int index)
{
    return index >= 0 && index < int(kSlopes.size()) ? kSlopes[size_t(index)] : kDefaultSlope;
}

// Needs a positive and b negative, which keeps the divisor above zero. With 24 dB per octave on
// both sides, a - b is a twelfth of kCodesPerOctave: corners an octave apart meet at 12 - 3 = 9
// dB, equal corners at -3 dB.
double cXOverGraphBackend::MeetingLevel(double lowerCode, double upperCode, double a, double b)
{
    // The lower skirt is at (u - fl) / a - 3 dB and the upper at (u - fu) / b - 3 dB; they cross
    // at (fu - fl) / (a - b) - 3 dB.
    return (upperCode - lowerCode) / (a - b) - 3.0;
}

// Doesn't clamp: a code outside the frequency range lands left of 0 or right of kWidth.
float cXOverGraphBackend::GetGraphPosFromFreq(float code)
{
    static const float low = float(FreqToUWORD(kMinFrequency));
    static const float span = float(FreqToUWORD(kMaxFrequency)) - low;
    return float(kWidth) * (code - low) / span;
}

float cXOverGraphBackend::GetGraphPosFromdB(float dB)
{
    return float((kMaxLevel - double(dB)) * kPixelsPerdB + 0.5);
}

QVector<QPointF> cXOverGraphBackend::WayPoints(const sWay& way)
{
    // On the outer side of the first and last way, slope 0 means no filter and the table index is
    // shifted by one. A stored 3 is thus 24 dB per octave there, but 48 on an inner side.
    const bool first = way.way == 0;
    const bool last = way.way == way.ways - 1;
    const bool lowerSkirt = !(first && way.lowerSlope == 0);
    const bool topOpen = last && way.higherSlope == 0;
    const double a = kCodesPerOctave / SlopedBPerOctave(first ? way.lowerSlope - 1 : way.lowerSlope);
    const double b = kCodesPerOctave / -double(SlopedBPerOctave(last ? way.higherSlope - 1 : way.higherSlope));
    // -1 marks an absent skirt. The meeting level computed from it is meaningless, and the tests
    // below check for the open side before using it.
    const double fl = lowerSkirt ? way.lowerCode : -1.0;
    const double fu = topOpen ? -1.0 : way.upperCode;
    const double floor = kSkirtFloor;
    const double meeting = MeetingLevel(fl, fu, a, b);

    QVector<QPointF> points;
    auto add = [&points](double code, double dB) {
        points.append(QPointF(double(GetGraphPosFromFreq(float(code))), double(GetGraphPosFromdB(float(dB)))));
    };
    if (fl >= 0) {
        // Solves the skirt for its code: level L lies at fl + (L + 3) * a. At 24 dB per octave, 0
        // dB is reached 3/24, an eighth of an octave, above the corner.
        add(fl + (floor + 3.0) * a, floor);
        if (topOpen || meeting > 0)
            add(fl + 3.0 * a, 0.0);
        else
            add(fl + (meeting + 3.0) * a, meeting);
    } else {
        points.append(QPointF(0.0, double(GetGraphPosFromdB(0.0F))));
    }
    if (topOpen) {
        add(FreqToUWORD(21000.0), 0.0);
    } else {
        // When the skirts cross at or below 0 dB, the peak was already added with the lower skirt,
        // so the outline is a triangle without a flat top.
        if (fl < 0 || meeting > 0)
            add(fu + 3.0 * b, 0.0);
        add(fu + (floor + 3.0) * b, floor);
    }
    return points;
}

QColor cXOverGraphBackend::lineColour(int way) const
{
    return cThemeColours::XOverWayColour(way);
}

QQmlListProperty<cPEQScaleText> cXOverGraphBackend::scaleTextList()
{
    // Passes no append or clear function, so QML can read the list but not change it.
    return QQmlListProperty<cPEQScaleText>(this, &mScaleTexts, &cXOverGraphBackend::ScaleTextListCount,
                                           &cXOverGraphBackend::ScaleTextListAt);
}

int cXOverGraphBackend::ScaleTextListCount(QQmlListProperty<cPEQScaleText>* list)
{
    return static_cast<QList<cPEQScaleText*>*>(list->data)->size();
}

cPEQScaleText* cXOverGraphBackend::ScaleTextListAt(QQmlListProperty<cPEQScaleText>* list, int index)
{
    const auto* texts = static_cast<QList<cPEQScaleText*>*>(list->data);
    return index >= 0 && index < texts->size() ? texts->at(index) : nullptr;
}

void cXOverGraphBackend::ClearScaleTextList()
{
    qDeleteAll(mScaleTexts);
    mScaleTexts.clear();
}

void cXOverGraphBackend::UpdateScale()
{
    QPainterPath major;
    QPainterPath minor;
    const double gridBottom = std::trunc(kHeight - kBottomLabelMargin);
    int counter = 1;
    for (float f = float(kMinFrequency); float(kMaxFrequency) > f;) {
        // The step is the decade of f: 200 advances by 100, 1000 by 1000.
        const float step = float(std::pow(10.0, std::floor(std::log10(double(f)))));
        ++counter;
        const int x = int(GetGraphPosFromFreq(float(FreqToUWORD(double(f)))));
        if (x >= kLeftLabelMargin) {
            // The count follows the leading digit when the minimum frequency starts with 2, as 20
            // Hz would: 20 counts 2, 100 counts 10 and becomes a major line, and the reset to 1
            // makes 200 count 2 again.
            QPainterPath& path = counter >= 10 ? major : minor;
            if (counter >= 10)
                counter = 1;
            path.moveTo(x + 0.5, 0.0);
            path.lineTo(x + 0.5, gridBottom);
        }
        f += step;
    }

    ClearScaleTextList();
    const double labelRow = kHeight - kBottomLabelMargin / 2;
    const std::array<std::pair<double, const char*>, 8> frequencies{{{50, "50"},
                                                                     {100, "100"},
                                                                     {200, "200"},
                                                                     {500, "500"},
                                                                     {1000, "1k"},
                                                                     {2000, "2k"},
                                                                     {5000, "5k"},
                                                                     {10000, "10k"}}};
    for (const auto& [hz, text] : frequencies)
        mScaleTexts.append(new cPEQScaleText(QString::fromLatin1(text),
                                             QPointF(double(GetGraphPosFromFreq(float(FreqToUWORD(hz)))), labelRow)));

    for (int level : {0, -6, -12, -20, -30}) {
        const double y = double(GetGraphPosFromdB(float(level)));
        // Skips levels whose line would touch or leave the top or bottom edge, label included.
        if (!(std::floor(y) > 0 && std::ceil(y) < kHeight - 1))
            continue;
        if (level == 0) {
            major.moveTo(0.0, std::floor(y) + 0.5);
            major.lineTo(kWidth, std::floor(y) + 0.5);
        } else {
            minor.moveTo(0.0, y + 0.5);
            minor.lineTo(kWidth, y + 0.5);
        }
        mScaleTexts.append(new cPEQScaleText(QString::number(std::abs(level)), QPointF(kLeftLabelMargin / 2, y)));
    }
    svgPathDataScaleMajor()->setPainterPath(major);
    svgPathDataScaleMinor()->setPainterPath(minor);
    emit scaleTextListChanged();
}

cZoneChannelBackend* cXOverGraphBackend::ZoneBackend() const
{
    return mZone >= 0 ? qobject_cast<cZoneChannelBackend*>(mUnit.zoneChannelBackend(mZone)) : nullptr;
}

void cXOverGraphBackend::DisconnectZoneSignals()
{
    // Uses the remembered zone, not mZone, and must run before ConnectZoneSignals overwrites it;
    // otherwise the former zone would go on triggering updates.
    if (mConnectedZone)
        disconnect(mConnectedZone, &cZoneChannelBackend::xoverDetailsChanged, this,
                   &cXOverGraphBackend::ScheduleUpdate);
    mConnectedZone = nullptr;
}

void cXOverGraphBackend::ConnectZoneSignals()
{
    mConnectedZone = ZoneBackend();
    if (mConnectedZone)
        connect(mConnectedZone, &cZoneChannelBackend::xoverDetailsChanged, this, &cXOverGraphBackend::ScheduleUpdate);
}

void cXOverGraphBackend::setZone(int zone)
{
    DisconnectZoneSignals();
    mZone = zone;
    if (mZone >= 0)
        ConnectZoneSignals();
    ScheduleUpdate();
}

void cXOverGraphBackend::ScheduleUpdate()
{
    // A running timer isn't restarted, so a burst of changes gives one redraw and a continuous
    // drag can't keep postponing it.
    if (!mUpdateTimer.isActive())
        mUpdateTimer.start();
}

void cXOverGraphBackend::UpdateVisuals()
{
    mUpdateTimer.stop();
    // A zone the unit does not have leaves the graph as it is.
    cZoneChannelBackend* zone = ZoneBackend();
    if (!zone)
        return;
    // Clears every way first, so lines of ways the zone no longer uses disappear.
    for (int way = 0; way < kMaxWays; ++way)
        WayLine(way)->setPainterPath(QPainterPath());
    const int ways = std::min(zone->numberOfXOvers(), int(kMaxWays));
    // Returning here leaves the graph without way lines, while the marker values keep their
    // previous state and no signal is sent.
    if (ways <= 0 || !zone->xoverFreqNDriver(0) || !zone->xoverFreqNDriver(1) || !zone->xoverFreqNDriver(2))
        return;
    auto code = [zone](int driver) {
        const cParamHubCCDriver* frequency = zone->xoverFreqNDriver(driver);
        return frequency ? int(frequency->valueUWORD()) : 0;
    };
    for (int way = 0; way < ways; ++way) {
        // Way n lies between frequencies n and n + 1, so neighbours share a crossover frequency.
        // WayPoints returns at least two points, so front() exists.
        const QVector<QPointF> points =
            WayPoints(sWay{way, ways, zone->wayNLowerSlope(way), zone->wayNHigherSlope(way), code(way), code(way + 1)});
        QPainterPath path;
        path.moveTo(points.front());
        for (int i = 1; i < points.size(); ++i)
            path.lineTo(points[i]);
        WayLine(way)->setPainterPath(path);
    }
    // All values are stored before the first signal, so a handler reading several properties sees
    // one consistent set. With two ways, xFreq1 and xFreqTop both come from driver 2.
    mNumberOfXOvers = ways;
    mXFreq0 = GetGraphPosFromFreq(float(code(1)));
    mXFreq1 = GetGraphPosFromFreq(float(code(2)));
    mXFreq2 = GetGraphPosFromFreq(float(code(3)));
    mXFreqBottom = GetGraphPosFromFreq(float(code(0)));
    mXFreqTop = GetGraphPosFromFreq(float(code(ways)));
    mShowBottomFreq = zone->wayNLowerSlope(0) != 0;
    mShowTopFreq = zone->wayNHigherSlope(ways - 1) != 0;
    emit numberOfXOversChanged();
    emit xFreq0Changed();
    emit xFreq1Changed();
    emit xFreq2Changed();
    emit xFreqBottomChanged();
    emit xFreqTopChanged();
    emit showBottomFreqChanged();
    emit showTopFreqChanged();
}
