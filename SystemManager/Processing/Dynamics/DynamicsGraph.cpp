/*
 * Turns the driver values of a compressor or gate into painter paths and handle positions, and
 * handle drags back into driver values. Show takes or drops a backend: it connects the drivers,
 * makes the handles and ends in Update. There FeedCurve passes the settings to the transfer curve,
 * and LayOut then rebuilds the paths from the levels, the size and that curve. Drags write to the
 * drivers alone, and the drawing follows from their valueChanged signals. A second, independent
 * class lays out the lines and time labels of the history.
 */
#include "SystemManager/Processing/Dynamics/DynamicsGraph.h"

#include "QtGUIComponents/PathItems/PEQScaleText.h"
#include "QtGUIComponents/PathItems/PainterPathWrapper.h"
#include "QtGUIComponents/VNNetDrivers/CodeText.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/Processing/Dynamics/CompQmlBackEnd.h"
#include "SystemManager/Processing/Dynamics/CompressorBackend.h"
#include "SystemManager/Processing/Dynamics/GateBackend.h"
#include "SystemManager/Processing/Dynamics/SideChainSource.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace nDynamicsGraph {

QPainterPath Grid(const sLayout& layout, double stepDb)
{
    QPainterPath grid;
    // On the multiples of the step inside the graph.
    const double first = std::floor(layout.axis.bottomDb / stepDb + 1.0) * stepDb;
    // The first line lies strictly above the bottom: for -46 dB and a step of 12 it is floor(-3.83
    // + 1) * 12 = -36, and for a bottom of -48 also -36. A line on either edge is thus left out.
    for (double dB = first; dB < layout.axis.topDb; dB += stepDb) {
        const double x = layout.X(dB);
        const double y = layout.Y(dB);
        grid.moveTo(x, 0.0);
        grid.lineTo(x, layout.height);
        grid.moveTo(0.0, y);
        grid.lineTo(layout.width, y);
    }
    return grid;
}

QPainterPath GateCurve(const sLayout& layout, bool ducker, double thresholdDb, double depthDb)
{
    // The gate takes the depth off below the threshold, the ducker above it.
    const double below = ducker ? 0.0 : depthDb;
    const double above = ducker ? depthDb : 0.0;
    // The middle two points share one x and form the vertical step at the threshold. With a
    // thresholdDb of -40 and a depthDb of 20 the gate steps from -60 up to -40, and the ducker
    // from -40 down to -60, staying 20 dB lower up to the right edge.
    const QPointF points[] = {
        {0.0, layout.Y(layout.axis.bottomDb - below)},
        {layout.X(thresholdDb), layout.Y(thresholdDb - below)},
        {layout.X(thresholdDb), layout.Y(thresholdDb - above)},
        {layout.width, layout.Y(layout.axis.topDb - above)},
    };
    QPainterPath curve(points[0]);
    // Without depth, or with the threshold on an edge, some points coincide: a line of no length
    // would only give the stroke a stray join.
    for (const QPointF& point : points)
        if (point != curve.currentPosition())
            curve.lineTo(point);
    return curve;
}

QPainterPath FilledBelow(const QPainterPath& curve, const sLayout& layout)
{
    // The curve has to end at the right edge for the side to be vertical. The closing line goes
    // straight back to the curve's first point, so it follows the bottom edge only if the curve
    // starts in the bottom left corner.
    QPainterPath filled = curve;
    filled.lineTo(layout.width, layout.height);
    filled.closeSubpath();
    return filled;
}

QPainterPath Lifted(const QPainterPath& curve, const sLayout& layout, double gainDb)
{
    // Rows count downwards, so a positive gain needs a negative shift: 6 dB at 0.2 dB a row lifts
    // the curve by 30 rows.
    return curve.translated(0.0, -gainDb / layout.DbPerRow());
}

sHistoryScale HistoryScale(double width, double height)
{
    // The history shows 25 dB of reduction from the top edge, and its samples span 10 seconds.
    constexpr double kRangeDb = 25.0;
    // A height of 200 puts the lines at rows 200 * 10 / 25 = 80 and 160. A label stands at 1 -
    // seconds / 10 of the width, so 1 s is at 0.9.
    sHistoryScale scale;
    for (double dB : {10.0, 20.0})
        scale.lineRows.append(std::round(height * dB / kRangeDb));
    const std::pair<const char*, double> marks[] = {{"10s", 0.0}, {"5s", 0.5}, {"1s", 0.9}};
    for (const auto& mark : marks)
        scale.labels.emplace_back(QString::fromLatin1(mark.first), QPointF(width * mark.second, height));
    return scale;
}

} // namespace nDynamicsGraph

namespace {

/// The level a gain driver holds, in dB. Its code is kept within the driver's range: before the
/// unit's first value the driver holds 0, which would read as silence.
double Db(const cParamHubCCDriver* driver)
{
    // With the compressor's threshold range, a driver still holding 0 gives 0x5200, which is -46
    // dB.
    const int code = std::clamp(driver->valueUWORD(), driver->min(), driver->max());
    return cCodeText::Db(UWORD(code));
}

/// Stores value into field; false when it held it already.
bool Store(double& field, double value)
{
    // An exact comparison is enough: it is there to stop signals and layouts when the same number
    // is assigned again.
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

cDynamicsGraphHandle::cDynamicsGraphHandle(eRole role, const QString& name, bool round, QObject* parent)
    : QObject(parent)
    , mRole(role)
    , mName(name)
    , mRound(round)
{
}

void cDynamicsGraphHandle::SetPosition(const QPointF& position)
{
    if (position == mPosition)
        return;
    mPosition = position;
    emit positionChanged();
}

cDynamicsGraphBackEnd::cDynamicsGraphBackEnd(QObject* parent)
    : cQmlDeclaredObject(parent)
    , mGridPath(new QPainterPathWrapper(this))
    , mFillPath(new QPainterPathWrapper(this))
    , mCurvePath(new QPainterPathWrapper(this))
    , mLinePath(new QPainterPathWrapper(this))
{
}

cDynamicsGraphBackEnd::~cDynamicsGraphBackEnd() = default;

QObject* cDynamicsGraphBackEnd::backend() const
{
    return Block();
}

cDynamicsBackend* cDynamicsGraphBackEnd::Block() const
{
    if (mCompressor)
        return mCompressor;
    return mGate;
}

void cDynamicsGraphBackEnd::setBackend(QObject* backend)
{
    if (backend != Block())
        Show(backend);
}

void cDynamicsGraphBackEnd::Show(QObject* backend)
{
    // The old backend's connections go before the pointers change, so its drivers no longer cause
    // updates once another backend is shown.
    for (const QMetaObject::Connection& connection : mBackendConnections)
        disconnect(connection);
    mBackendConnections.clear();
    mCompressor = qobject_cast<cCompressorBackend*>(backend);
    mGate = qobject_cast<cGateBackend*>(backend);
    if (cDynamicsBackend* block = Block()) {
        // The drivers are of different classes, each with its own valueChanged, so the signal is
        // taken from the static type of the argument.
        const auto follow = [this](auto* driver) {
            using tDriver = std::remove_pointer_t<decltype(driver)>;
            mBackendConnections.append(connect(driver, &tDriver::valueChanged, this, &cDynamicsGraphBackEnd::Update));
        };
        follow(block->thresholdDriver());
        follow(block->bypassDriver());
        follow(block->typeDriver());
        if (mCompressor) {
            follow(mCompressor->gainDriver());
            follow(mCompressor->ratioDriver());
            follow(mCompressor->softKneeDriver());
        } else {
            follow(mGate->depthDriver());
        }
        // The guarded pointers read null by the time it goes.
        mBackendConnections.append(connect(block, &QObject::destroyed, this, [this] { Show(nullptr); }));
    }
    // The handles must match the new backend before Update runs, because LayOut picks them by
    // index according to the backend's kind.
    MakeHandles();
    emit backendChanged();
    Update();
}

void cDynamicsGraphBackEnd::setCurve(cCompQmlBackEnd* curve)
{
    if (curve == mCurve)
        return;
    for (const QMetaObject::Connection& connection : mCurveConnections)
        disconnect(connection);
    mCurveConnections.clear();
    mCurve = curve;
    if (curve) {
        // The curve's path and its ratio point are computed together; the path is handed last.
        mCurveConnections.append(connect(curve->yPixelCoords(), &QPainterPathWrapper::painterPathChanged, this,
                                         &cDynamicsGraphBackEnd::LayOut));
    }
    emit curveChanged();
    Update();
}

void cDynamicsGraphBackEnd::setWidth(double width)
{
    if (!Store(mWidth, width))
        return;
    emit sizeChanged();
    // The width also decides the curve's number of points, so the curve must be fed again; the
    // height and the handle size need only LayOut.
    Update();
}

void cDynamicsGraphBackEnd::setHeight(double height)
{
    if (!Store(mHeight, height))
        return;
    emit sizeChanged();
    LayOut();
}

void cDynamicsGraphBackEnd::setHandleSize(double size)
{
    if (!Store(mHandleSize, size))
        return;
    emit sizeChanged();
    LayOut();
}

bool cDynamicsGraphBackEnd::isGate() const
{
    // Without a backend this reads as a gate, and with a compressor as false. A gate backend
    // counts as a gate for type 0 and as a ducker for any other type.
    return !mCompressor && (!mGate || mGate->typeDriver()->value() == 0);
}

bool cDynamicsGraphBackEnd::bypassed() const
{
    const cDynamicsBackend* block = Block();
    // No backend counts as bypassed.
    return !block || block->bypassDriver()->value();
}

double cDynamicsGraphBackEnd::thresholdDb() const
{
    const cDynamicsBackend* block = Block();
    return block ? Db(block->thresholdDriver()) : 0.0;
}

double cDynamicsGraphBackEnd::makeUpGainDb() const
{
    return mCompressor ? Db(mCompressor->gainDriver()) : 0.0;
}

double cDynamicsGraphBackEnd::depthDb() const
{
    // The depth's codes are gains from 0 dB down: 0x8000 is none.
    return mGate ? Db(mGate->depthDriver()) : 0.0;
}

int cDynamicsGraphBackEnd::inputScaleBottom() const
{
    // The scale has 256 units to the dB, so -46 dB would be -11776.
    return int(Layout().axis.bottomDb * 256.0);
}

int cDynamicsGraphBackEnd::inputScaleTop() const
{
    return int(Layout().axis.topDb * 256.0);
}

QList<QObject*> cDynamicsGraphBackEnd::handles() const
{
    return QList<QObject*>(mHandles.begin(), mHandles.end());
}

nDynamicsGraph::sLayout cDynamicsGraphBackEnd::Layout() const
{
    return {mGate ? nDynamicsGraph::kGateAxis : nDynamicsGraph::kCompressorAxis, mWidth, mHeight};
}

void cDynamicsGraphBackEnd::MakeHandles()
{
    // Later: QML's delegates let go of the old handles as the list change reaches them.
    for (cDynamicsGraphHandle* handle : mHandles)
        handle->deleteLater();
    mHandles.clear();
    using eRole = cDynamicsGraphHandle::eRole;
    const auto add = [this](eRole role, const char* name, bool round) {
        mHandles.push_back(new cDynamicsGraphHandle(role, QString::fromLatin1(name), round, this));
    };
    // LayOut relies on this order: 0 is the threshold, 1 the gain or depth, 2 the ratio. Inserting
    // a handle in between means changing the indexes there.
    if (mCompressor) {
        add(eRole::eThreshold, "CompressorThresholdHandle", true);
        add(eRole::eMakeUpGain, "CompressorGainHandle", false);
        add(eRole::eRatio, "CompressorRatioHandle", true);
    } else if (mGate) {
        add(eRole::eThreshold, "GateThresholdHandle", true);
        add(eRole::eDepth, "GateDepthHandle", false);
    }
}

void cDynamicsGraphBackEnd::Update()
{
    // The curve comes first, since LayOut reads its path and ratio point. While it is being fed,
    // its painterPathChanged can already run LayOut with some settings still old; the call below
    // settles the final state.
    FeedCurve();
    LayOut();
    emit levelsChanged();
}

void cDynamicsGraphBackEnd::FeedCurve()
{
    if (!mCompressor || !mCurve)
        return;
    // Only what changed: each of the curve's setters computes it afresh.
    const float gain = float(makeUpGainDb());
    const float threshold = float(thresholdDb());
    const int ratio = int(mCompressor->ratioDriver()->valueUWORD());
    const bool softKnee = mCompressor->softKneeDriver()->value();
    const int type = mCompressor->typeDriver()->value();
    if (mCurve->numberOfPoints() != int(mWidth))
        mCurve->setNumberOfPoints(int(mWidth));
    if (mCurve->makeUpGain() != gain)
        mCurve->setMakeUpGain(gain);
    if (mCurve->threshold() != threshold)
        mCurve->setThreshold(threshold);
    mCurve->setRatio(ratio);
    if (mCurve->softKnee() != softKnee)
        mCurve->setSoftKnee(softKnee);
    if (mCurve->type() != type)
        mCurve->setType(type);
}

void cDynamicsGraphBackEnd::LayOut()
{
    using namespace nDynamicsGraph;
    const sLayout layout = Layout();
    const bool sized = mWidth > 0.0 && mHeight > 0.0;
    const double threshold = thresholdDb();
    // The handles beside a point keep a gap that scales with them.
    const double gap = mHandleSize / 7.0;
    // Paths left empty are handed over as well, so nothing old stays drawn without a size or a
    // backend. A gate fills only the line. A compressor without a curve item gets the grid and its
    // first two handles, and the ratio handle stays where it was.
    QPainterPath grid;
    QPainterPath filled;
    QPainterPath curve;
    QPainterPath line;
    if (sized && mCompressor) {
        const double gain = makeUpGainDb();
        const double lift = -gain / layout.DbPerRow();
        grid = Grid(layout, kCompressorGridDb);
        if (mCurve) {
            curve = mCurve->yPixelCoords()->painterPath();
            filled = FilledBelow(curve, layout);
            line = Lifted(curve, layout, gain);
            // The ratio point belongs to the curve before make-up gain, so it is raised by the
            // same amount as the line.
            mHandles[2]->SetPosition(mCurve->ratioDragPoint() + QPointF(0.0, lift));
        }
        mHandles[0]->SetPosition({layout.X(threshold), layout.Y(threshold)});
        // A handle size of 28 makes the gap 4, so at 0 dB the centre is 18 from the top and right
        // edges. Subtracting the negative lift moves it down as the gain grows, by 30 rows for 6
        // dB at 0.2 dB a row.
        mHandles[1]->SetPosition({mWidth - gap - mHandleSize / 2, gap + mHandleSize / 2 - lift});
    } else if (sized && mGate) {
        const double depth = depthDb();
        line = GateCurve(layout, !isGate(), threshold, depth);
        mHandles[0]->SetPosition({layout.X(threshold), layout.Y(threshold)});
        // A size of 28 puts the centre 14 + 8 = 22 beside the step, to the left for a gate and to
        // the right for a ducker.
        const double side = mHandleSize / 2 + 2 * gap;
        mHandles[1]->SetPosition({layout.X(threshold) + (isGate() ? -side : side), layout.Y(threshold - depth)});
    }
    mGridPath->setPainterPath(grid);
    mFillPath->setPainterPath(filled);
    mCurvePath->setPainterPath(curve);
    mLinePath->setPainterPath(line);
}

cDynamicsGraphHandle* cDynamicsGraphBackEnd::Handle(int handle) const
{
    if (handle < 0 || size_t(handle) >= mHandles.size())
        return nullptr;
    return mHandles[size_t(handle)];
}

void cDynamicsGraphBackEnd::pressHandle(int handle, QPointF at)
{
    const cDynamicsGraphHandle* pressed = Handle(handle);
    if (!pressed)
        return;
    mDragStart = at;
    // Drags that go by distance start from the code held at the press. The threshold follows the
    // pointer's position and needs no start code.
    switch (pressed->Role()) {
    case cDynamicsGraphHandle::eMakeUpGain: mDragStartCode = mCompressor->gainDriver()->valueUWORD(); break;
    case cDynamicsGraphHandle::eRatio: mDragStartCode = mCompressor->ratioDriver()->valueUWORD(); break;
    case cDynamicsGraphHandle::eDepth: mDragStartCode = mGate->depthDriver()->valueUWORD(); break;
    case cDynamicsGraphHandle::eThreshold: break;
    }
}

void cDynamicsGraphBackEnd::dragHandle(int handle, QPointF at)
{
    const cDynamicsGraphHandle* dragged = Handle(handle);
    if (!dragged || mWidth <= 0.0 || mHeight <= 0.0)
        return;
    const nDynamicsGraph::sLayout layout = Layout();
    // Codes per pixel row dragged down.
    const double codesPerRow = layout.DbPerRow() * 256.0;
    // Counted from the press and not from the last move, so rounding does not add up. At 0.2 dB a
    // row there are 51.2 codes a row, and 10 rows down raise the make-up gain by 512 codes, or 2
    // dB.
    const double down = at.y() - mDragStart.y();
    // MakeHandles gives out a role only with a backend that has its driver, which is why the
    // backend pointers are used here without a check.
    switch (dragged->Role()) {
    case cDynamicsGraphHandle::eThreshold: Block()->thresholdDriver()->setDB(layout.DbAtX(at.x())); break;
    case cDynamicsGraphHandle::eMakeUpGain:
        // Down is more gain: the handle hangs from the top edge by the gain.
        mCompressor->gainDriver()->setValueUWORD(int(std::floor(mDragStartCode + down * codesPerRow + 0.5)));
        break;
    case cDynamicsGraphHandle::eDepth:
        mGate->depthDriver()->setValueUWORD(int(std::floor(mDragStartCode + down * codesPerRow + 0.5)));
        break;
    case cDynamicsGraphHandle::eRatio:
        if (mCompressor->softKneeDriver()->value()) {
            // The soft knee has no one slope to match: the drag walks the table.
            const int last = int(nSideChain::kRatios.size()) - 1;
            // Dragging down by kSoftKneeRatioDragPixels passes through the whole table; the clamp
            // holds a longer drag at its end.
            const double index = mDragStartCode + down / kSoftKneeRatioDragPixels * last;
            mCompressor->ratioDriver()->setValueUWORD(std::clamp(int(std::floor(index + 0.5)), 0, last));
        } else {
            // The slope from the knee, lifted by the make-up gain as the curve is.
            const double threshold = thresholdDb();
            const double kneeX = layout.X(threshold);
            const double kneeY = layout.Y(threshold) - makeUpGainDb() / layout.DbPerRow();
            // Rows count downwards, so the rise is the knee minus the pointer: above and to the
            // right of the knee both distances are positive.
            mCompressor->setRatio(float(kneeY - at.y()), float(at.x() - kneeX));
        }
        break;
    }
}

cHistoryScaleBackEnd::cHistoryScaleBackEnd(QObject* parent)
    : cQmlDeclaredObject(parent)
{
}

cHistoryScaleBackEnd::~cHistoryScaleBackEnd() = default;

void cHistoryScaleBackEnd::setWidth(double width)
{
    if (!Store(mWidth, width))
        return;
    emit sizeChanged();
    LayOut();
}

void cHistoryScaleBackEnd::setHeight(double height)
{
    if (!Store(mHeight, height))
        return;
    emit sizeChanged();
    LayOut();
}

void cHistoryScaleBackEnd::LayOut()
{
    const nDynamicsGraph::sHistoryScale scale = nDynamicsGraph::HistoryScale(mWidth, mHeight);
    mLineRows.clear();
    for (qreal row : scale.lineRows)
        mLineRows.append(row);
    // The old labels are moved aside first, so whoever reads the list on labelsChanged finds only
    // new ones.
    QList<QObject*> old;
    old.swap(mLabels);
    for (const auto& label : scale.labels)
        mLabels.append(new cPEQScaleText(label.first, label.second, this));
    emit labelsChanged();
    // Later: QML's delegates let go of the old labels as the list change reaches them.
    for (QObject* label : old)
        label->deleteLater();
}
