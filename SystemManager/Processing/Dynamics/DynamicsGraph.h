#pragma once

#include "SystemManager/Processing/EQ/QmlDeclaredObject.h"

#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtGui/QPainterPath>

#include <utility>
#include <vector>

class cCompQmlBackEnd;
class cCompressorBackend;
class cDynamicsBackend;
class cGateBackend;
class QPainterPathWrapper;

/// The level graph of a dynamics block: output against input in dB, both axes over the same
/// range, the lowest level at the left and bottom edges. Pure values; any thread.
namespace nDynamicsGraph {

struct sAxis
{
    double bottomDb;
    double topDb;
};
/// The compressor's graph spans -46 dB to +20 dB, the gate's -72 dB to +20 dB.
constexpr sAxis kCompressorAxis{-46.0, 20.0};
constexpr sAxis kGateAxis{-72.0, 20.0};
/// The compressor's grid: a line every 6 dB; the gate's graph has none.
constexpr double kCompressorGridDb = 6.0;

/// An axis laid over a graph of a size in pixels.
struct sLayout
{
    sAxis axis;
    double width;
    double height;

    double SpanDb() const { return axis.topDb - axis.bottomDb; }
    /// The column of an input level and the row of an output level.
    double X(double dB) const { return (dB - axis.bottomDb) / SpanDb() * width; }
    double Y(double dB) const { return (axis.topDb - dB) / SpanDb() * height; }
    /// The input level at a column.
    double DbAtX(double x) const { return x / width * SpanDb() + axis.bottomDb; }
    /// The level a downward move of one pixel row stands for.
    double DbPerRow() const { return SpanDb() / height; }
};

/// A line across both axes at every multiple of stepDb strictly inside the axis.
QPainterPath Grid(const sLayout& layout, double stepDb);
/// The gate's curve: on the diagonal above the threshold and depthDb below it under the
/// threshold; the ducker's the other way round. From the left edge to the threshold, along it
/// by the depth, on to the right edge (a point equal to the one before is left out).
QPainterPath GateCurve(const sLayout& layout, bool ducker, double thresholdDb, double depthDb);
/// The compressor's curve (starting at the bottom-left corner) closed along the bottom edge.
QPainterPath FilledBelow(const QPainterPath& curve, const sLayout& layout);
/// The compressor's curve lifted by the make-up gain.
QPainterPath Lifted(const QPainterPath& curve, const sLayout& layout, double gainDb);

/// The gain-reduction history's scale over a graph of a size in pixels.
struct sHistoryScale
{
    /// The pixel rows of the lines at 10 and 20 dB of reduction.
    QList<qreal> lineRows;
    /// The time marks of the history's samples at the foot of the graph: a label's text and the
    /// point its left end stands on.
    std::vector<std::pair<QString, QPointF>> labels;
};
sHistoryScale HistoryScale(double width, double height);

} // namespace nDynamicsGraph

/// One drag handle of a dynamics graph: where QML centres it and its shape. Owned by its graph;
/// GUI thread.
class cDynamicsGraphHandle : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QPointF position READ position NOTIFY positionChanged)
    Q_PROPERTY(bool round READ round CONSTANT)

public:
    /// What a drag of the handle changes.
    enum eRole
    {
        eThreshold,
        eMakeUpGain,
        eRatio,
        eDepth,
    };

    cDynamicsGraphHandle(eRole role, const QString& name, bool round, QObject* parent);

    eRole Role() const { return mRole; }
    QString name() const { return mName; }
    QPointF position() const { return mPosition; }
    bool round() const { return mRound; }
    void SetPosition(const QPointF& position);

signals:
    void positionChanged();

private:
    eRole mRole;
    QString mName;
    bool mRound;
    QPointF mPosition;
};

/// The geometry of the compressor's and the gate's graph (QML "DynamicsGraphBackEnd"): from the
/// block's backend and the graph's size, the levels shown, the grid, the curves and the drag
/// handles' places, all in pixels; and the handles' drags written to the backend's drivers. The
/// compressor's curve comes from its transfer-curve item, which this feeds. Made by QML with its
/// graph and deleted with it; GUI thread.
class cDynamicsGraphBackEnd : public cQmlDeclaredObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* backend READ backend WRITE setBackend NOTIFY backendChanged)
    Q_PROPERTY(cCompQmlBackEnd* curve READ curve WRITE setCurve NOTIFY curveChanged)
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY sizeChanged)
    Q_PROPERTY(double height READ height WRITE setHeight NOTIFY sizeChanged)
    Q_PROPERTY(double handleSize READ handleSize WRITE setHandleSize NOTIFY sizeChanged)
    Q_PROPERTY(bool isGate READ isGate NOTIFY levelsChanged)
    Q_PROPERTY(bool bypassed READ bypassed NOTIFY levelsChanged)
    Q_PROPERTY(double thresholdDb READ thresholdDb NOTIFY levelsChanged)
    Q_PROPERTY(double makeUpGainDb READ makeUpGainDb NOTIFY levelsChanged)
    Q_PROPERTY(double depthDb READ depthDb NOTIFY levelsChanged)
    Q_PROPERTY(int inputScaleBottom READ inputScaleBottom NOTIFY backendChanged)
    Q_PROPERTY(int inputScaleTop READ inputScaleTop NOTIFY backendChanged)
    Q_PROPERTY(QPainterPathWrapper* gridPath READ gridPath CONSTANT)
    Q_PROPERTY(QPainterPathWrapper* fillPath READ fillPath CONSTANT)
    Q_PROPERTY(QPainterPathWrapper* curvePath READ curvePath CONSTANT)
    Q_PROPERTY(QPainterPathWrapper* linePath READ linePath CONSTANT)
    Q_PROPERTY(QList<QObject*> handles READ handles NOTIFY backendChanged)

public:
    /// A ratio handle's drag over a soft knee: this many pixels down cover the whole table.
    static constexpr double kSoftKneeRatioDragPixels = 100.0;

    explicit cDynamicsGraphBackEnd(QObject* parent = nullptr);
    ~cDynamicsGraphBackEnd() override;

    QObject* backend() const;
    /// A compressor or gate backend; anything else, or null, shows nothing.
    void setBackend(QObject* backend);
    cCompQmlBackEnd* curve() const { return mCurve; }
    /// The compressor's transfer-curve item: fed from the backend, laid out here.
    void setCurve(cCompQmlBackEnd* curve);
    double width() const { return mWidth; }
    void setWidth(double width);
    double height() const { return mHeight; }
    void setHeight(double height);
    double handleSize() const { return mHandleSize; }
    void setHandleSize(double size);

    /// A gate (not a ducker) while no other block is shown.
    bool isGate() const;
    bool bypassed() const;
    double thresholdDb() const;
    double makeUpGainDb() const;
    double depthDb() const;
    /// The input axis as a meter's scale, in 1/256 dB.
    int inputScaleBottom() const;
    int inputScaleTop() const;
    QPainterPathWrapper* gridPath() const { return mGridPath; }
    /// The compressor's curve filled to the bottom edge; empty for the gate.
    QPainterPathWrapper* fillPath() const { return mFillPath; }
    /// The compressor's curve before make-up gain; empty for the gate.
    QPainterPathWrapper* curvePath() const { return mCurvePath; }
    /// The block's curve as it acts: the compressor's after make-up gain, the gate's or ducker's.
    QPainterPathWrapper* linePath() const { return mLinePath; }
    /// The block's handles (cDynamicsGraphHandle), in the order the drag functions number them.
    QList<QObject*> handles() const;

    nDynamicsGraph::sLayout Layout() const;

    /// A drag of handle begins at the point at (graph pixels).
    Q_INVOKABLE void pressHandle(int handle, QPointF at);
    /// The drag of handle has reached at: the value it moves goes to its driver.
    Q_INVOKABLE void dragHandle(int handle, QPointF at);

signals:
    void backendChanged();
    void curveChanged();
    void sizeChanged();
    void levelsChanged();

private:
    cDynamicsBackend* Block() const;
    /// Follows backend (null: none) whatever was shown before.
    void Show(QObject* backend);
    void MakeHandles();
    /// The levels changed: feed the curve, then lay everything out again.
    void Update();
    void FeedCurve();
    void LayOut();
    cDynamicsGraphHandle* Handle(int handle) const;

    QPointer<cCompressorBackend> mCompressor;
    QPointer<cGateBackend> mGate;
    QPointer<cCompQmlBackEnd> mCurve;
    QList<QMetaObject::Connection> mBackendConnections;
    QList<QMetaObject::Connection> mCurveConnections;
    double mWidth = 0.0;
    double mHeight = 0.0;
    double mHandleSize = 14.0;
    QPainterPathWrapper* mGridPath;
    QPainterPathWrapper* mFillPath;
    QPainterPathWrapper* mCurvePath;
    QPainterPathWrapper* mLinePath;
    std::vector<cDynamicsGraphHandle*> mHandles;
    /// Where the current drag began and the driver's code then.
    QPointF mDragStart;
    int mDragStartCode = 0;
};

/// The scale of a gain-reduction history graph (QML "HistoryScaleBackEnd"): the rows of its lines
/// and its time labels for the graph's size. Made by QML with its graph and deleted with it; GUI thread.
class cHistoryScaleBackEnd : public cQmlDeclaredObject
{
    Q_OBJECT
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY sizeChanged)
    Q_PROPERTY(double height READ height WRITE setHeight NOTIFY sizeChanged)
    Q_PROPERTY(QVariantList lineRows READ lineRows NOTIFY labelsChanged)
    Q_PROPERTY(QList<QObject*> labels READ labels NOTIFY labelsChanged)

public:
    explicit cHistoryScaleBackEnd(QObject* parent = nullptr);
    ~cHistoryScaleBackEnd() override;

    double width() const { return mWidth; }
    void setWidth(double width);
    double height() const { return mHeight; }
    void setHeight(double height);
    QVariantList lineRows() const { return mLineRows; }
    /// cPEQScaleText each.
    QList<QObject*> labels() const { return mLabels; }

signals:
    void sizeChanged();
    void labelsChanged();

private:
    void LayOut();

    double mWidth = 0.0;
    double mHeight = 0.0;
    QVariantList mLineRows;
    QList<QObject*> mLabels;
};
