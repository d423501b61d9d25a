#pragma once

#include "Common/Misc/ParametricEqType.h"
#include "QtGUIComponents/PathItems/PainterPathWrapper.h"
#include "SystemManager/Processing/EQ/QmlDeclaredObject.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QVector>
#include <QtCore/QPointF>
#include <QtGui/QColor>

#include <vector>

class cPEQQmlBackEnd2;

/// One band drawn by a PEQ graph: its settings in unit codes, its level at every pixel column
/// of the graph, its curve as two painter paths, and its drag handle. Made by QML inside the
/// page's band list and tied to one graph when appended to it; GUI thread. The setters the graph
/// calls only mark the band: its curve is recomputed on the graph's next tick.
class cPEQQmlBandBase2 : public cQmlDeclaredObject
{
    Q_OBJECT
    Q_PROPERTY(QPointF graphDragPoint READ graphDragPoint NOTIFY graphDragPointChanged)
    Q_PROPERTY(bool bypassed READ bypassed NOTIFY bypassedChanged)
    Q_PROPERTY(
        double frequencyRangeMin READ frequencyRangeMin WRITE setFrequencyRangeMin NOTIFY frequencyRangeMinChanged)
    Q_PROPERTY(
        double frequencyRangeMax READ frequencyRangeMax WRITE setFrequencyRangeMax NOTIFY frequencyRangeMaxChanged)
    Q_PROPERTY(double gainRangeMin READ gainRangeMin WRITE setGainRangeMin NOTIFY gainRangeMinChanged)
    Q_PROPERTY(double gainRangeMax READ gainRangeMax WRITE setGainRangeMax NOTIFY gainRangeMaxChanged)
    Q_PROPERTY(bool addToCombined READ addToCombined WRITE setAddToCombined)
    Q_PROPERTY(bool bandSelected READ bandSelected WRITE setBandSelected NOTIFY bandSelectedChanged)
    Q_PROPERTY(QColor bandColour READ bandColour WRITE setBandColour NOTIFY bandColourChanged)
    Q_PROPERTY(QPainterPathWrapper* path READ path CONSTANT)
    Q_PROPERTY(QPainterPathWrapper* linePath READ linePath CONSTANT)

public:
    /// Squared distance below which a middle point is dropped: 0.1 pixel.
    static constexpr double kSimplifyThresholdSquared = 0.1 * 0.1;

    explicit cPEQQmlBandBase2(QObject* parent = nullptr);

    /// Points on a line collapse to its ends; first and last are always kept. Lists of fewer than
    /// three points come back unchanged.
    static QVector<QPointF> SimplifyCurve(const QVector<QPointF>& points);
    /// Squared distance of p from the line through a and b.
    static double PerpendicularDistanceSquared(const QPointF& a, const QPointF& p, const QPointF& b);

    virtual QPointF graphDragPoint() const;
    Q_INVOKABLE virtual void setDragPos(int x, int y);
    Q_INVOKABLE virtual void setPinchDelta(double delta);
    virtual void UpdateSPlaneCalculation() = 0;
    virtual void SetType(UBYTE type) = 0;
    virtual UBYTE GetType() const = 0;
    virtual bool TypeHasGainControl() const = 0;

    bool bypassed() const { return mBypassed; }
    double frequencyRangeMin() const;
    double frequencyRangeMax() const;
    void setFrequencyRangeMin(double hz);
    void setFrequencyRangeMax(double hz);
    double gainRangeMin() const { return mGainMin / 256.0; }
    double gainRangeMax() const { return mGainMax / 256.0; }
    void setGainRangeMin(double dB);
    void setGainRangeMax(double dB);
    bool addToCombined() const { return mAddToCombined; }
    void setAddToCombined(bool add) { mAddToCombined = add; }
    bool bandSelected() const { return mBandSelected; }
    void setBandSelected(bool selected);
    QColor bandColour() const { return mBandColour; }
    QPainterPathWrapper* path() const { return mPath; }
    QPainterPathWrapper* linePath() const { return mLinePath; }

    // Used by the graph.
    void SetBackEnd(cPEQQmlBackEnd2* backEnd) { mBackEnd = backEnd; }
    cPEQQmlBackEnd2* BackEnd() const { return mBackEnd; }
    /// Precomputes ω and ω² of every column; only with a graph.
    void SetPixelWidth(int width);
    void SetBypassed(bool bypassed);
    void SetFrequencyRangeMinMax(UWORD min, UWORD max);
    bool NeedsRecalculation() const { return mRecalculate; }
    void ClearRecalculation() { mRecalculate = false; }
    void MarkForRecalculation() { mRecalculate = true; }
    void UpdateQML() { emit graphDragPointChanged(); }
    /// The band's level in dB at each column (pixel width + 1 values).
    const std::vector<double>& Levels() const { return mLevels; }

    UWORD Frequency() const { return mFrequency; }
    UWORD QualityFactor() const { return mWidth; }
    SWORD Gain() const { return mGain; }
    UWORD FrequencyRangeMinCode() const { return mFreqMin; }
    UWORD FrequencyRangeMaxCode() const { return mFreqMax; }

public slots:
    void SetFrequency(UWORD frequency);
    void SetQualityFactor(UWORD width);
    /// The 16 bits of a gain in 1/256 dB.
    void SetGain(UWORD gain);
    void setBandColour(QColor colour);

signals:
    void graphDragPointChanged();
    void bypassedChanged();
    void frequencyRangeMinChanged();
    void frequencyRangeMaxChanged();
    void gainRangeMinChanged();
    void gainRangeMaxChanged();
    void bandSelectedChanged();
    void bandColourChanged(QColor colour);
    // Only dragging and pinching emit these; the graph passes them to its driver.
    void FreqChanged();
    void GainChanged();
    void QualityFactorChanged();
    // Declared for pages that bind them; never emitted.
    void bandLineColorChanged();
    void bandFillColorChanged();
    void bandLineWidthChanged();
    void pathChanged();

protected:
    void Init();
    /// The frequency code for column x (at least 0), limited to the band's range.
    void DragFrequency(int x);
    /// Stores the levels as points, simplifies them and fills both paths.
    void FinishCurve(const QVector<QPointF>& points);

    QColor mBandColour;
    UWORD mFrequency = 10699;
    UWORD mWidth = 128;
    SWORD mGain = 0;
    bool mRecalculate = false;
    UWORD mFreqMin = 10699;
    UWORD mFreqMax = 56622;
    SWORD mGainMin = -3840;
    SWORD mGainMax = 3840;
    UWORD mWidthMin = 128;
    UWORD mWidthMax = 1536;
    bool mBypassed = false;
    std::vector<double> mLevels;
    cPEQQmlBackEnd2* mBackEnd = nullptr;
    int mPixelWidth = 0;
    std::vector<double> mOmega;
    std::vector<double> mOmegaSquared;
    QVector<QPointF> mPoints; // reused by every recalculation
    bool mAddToCombined = true;
    QPainterPathWrapper* mPath;
    QPainterPathWrapper* mLinePath;
    bool mBandSelected = false;
};

/// A band of any parametric type (QML "PEQQmlBand"), drawn from its analogue response.
class cPEQQmlBand2 : public cPEQQmlBandBase2
{
    Q_OBJECT
    Q_PROPERTY(nPEQ::eParametricEqType type READ type WRITE setType NOTIFY typeChanged)

public:
    explicit cPEQQmlBand2(QObject* parent = nullptr)
        : cPEQQmlBandBase2(parent)
    {
    }

    nPEQ::eParametricEqType type() const { return mType; }
    /// QML's writer: stores and signals, but does not mark the band.
    void setType(nPEQ::eParametricEqType type);

    void setDragPos(int x, int y) override;
    void setPinchDelta(double delta) override;
    void UpdateSPlaneCalculation() override;
    void SetType(UBYTE type) override;
    UBYTE GetType() const override { return mType; }
    bool TypeHasGainControl() const override { return mType <= nPEQ::PEQ_HFSHELF; }

    /// The analogue prototype of a band: N(s) = a2 s² + a1 s + a0 over D(s) = b2 s² + b1 s + b0.
    struct sCoefficients
    {
        double a0 = 0, a1 = 0, a2 = 0, b0 = 0, b1 = 0, b2 = 0;
    };
    /// The coefficients the editor draws type with, at frequency code, width code and gain.
    static sCoefficients Coefficients(UBYTE type, UWORD frequency, UWORD width, SWORD gain);

signals:
    void typeChanged(nPEQ::eParametricEqType type);

private:
    nPEQ::eParametricEqType mType = nPEQ::PEQ_BELL;
};

/// The fixed band-pass of a side-chain filter (QML "BandPassQmlBand"): two second-order
/// sections in series; it has no type and no gain.
class cBandPassQmlBand : public cPEQQmlBandBase2
{
    Q_OBJECT

public:
    explicit cBandPassQmlBand(QObject* parent = nullptr)
        : cPEQQmlBandBase2(parent)
    {
    }

    void UpdateSPlaneCalculation() override;
    void SetType(UBYTE) override { }
    UBYTE GetType() const override { return 0; }
    bool TypeHasGainControl() const override { return false; }
};
