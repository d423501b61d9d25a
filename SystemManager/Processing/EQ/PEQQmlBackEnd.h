#pragma once

#include "QtGUIComponents/PathItems/PEQScaleText.h"
#include "QtGUIComponents/PathItems/PainterPathWrapper.h"
#include "SystemManager/Processing/EQ/PEQDriverInterface.h"
#include "SystemManager/Processing/EQ/PEQQmlBand.h"
#include "SystemManager/Processing/EQ/QmlDeclaredObject.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtQml/QQmlListProperty>

#include <vector>

class QTimer;

/// The backend of a parametric-filter graph (QML "PEQQmlBackEnd"): keeps the page's band items
/// and its driver in step both ways, lays out the frequency and level axes, sums the bands into
/// the combined curve and hands every curve to QML as a painter path. Made by QML with its page
/// and deleted with it (QObject parent); GUI thread. Curves are recomputed on a 20 ms tick, only
/// for the bands whose values changed; band setters emit nothing, so driver and bands never loop.
class cPEQQmlBackEnd2 : public cQmlDeclaredObject
{
    Q_OBJECT
    Q_PROPERTY(cPEQDriverInterface* driver READ driver WRITE setDriver NOTIFY driverChanged)
    Q_PROPERTY(QPainterPathWrapper* svgPathDataScaleMinor READ svgPathDataScaleMinor CONSTANT)
    Q_PROPERTY(QPainterPathWrapper* svgPathDataScaleMajor READ svgPathDataScaleMajor CONSTANT)
    Q_PROPERTY(QPainterPathWrapper* combinedPath READ combinedPath CONSTANT)
    Q_PROPERTY(QPainterPathWrapper* combinedPathLine READ combinedPathLine CONSTANT)
    Q_PROPERTY(QQmlListProperty<cPEQScaleText> scaleTextList READ scaleTextList NOTIFY scaleTextListChanged)
    Q_PROPERTY(QQmlListProperty<cPEQQmlBandBase2> bandList READ bandList NOTIFY bandListChanged)
    Q_PROPERTY(double zeroYPos READ zeroYPos NOTIFY zeroYPosChanged)
    Q_PROPERTY(int gainRangeMin READ gainRangeMin WRITE setGainRangeMin)
    Q_PROPERTY(int gainRangeMax READ gainRangeMax WRITE setGainRangeMax)
    Q_PROPERTY(bool overviewMode READ overviewMode WRITE setOverviewMode NOTIFY overviewModeChanged)
    Q_PROPERTY(bool fillFromMin READ fillFromMin WRITE setFillFromMin NOTIFY fillFromMinChanged)
    Q_PROPERTY(bool allowSizeChanges READ allowSizeChanges WRITE setAllowSizeChanges)
    Q_PROPERTY(float xScaleMargin READ xScaleMargin WRITE setXScaleMargin NOTIFY xScaleMarginChanged)
    Q_PROPERTY(float yScaleMargin READ yScaleMargin WRITE setYScaleMargin NOTIFY yScaleMarginChanged)
    Q_PROPERTY(double height READ height WRITE setHeight NOTIFY heightChanged)
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY widthChanged)
    Q_PROPERTY(bool fullyBypassed READ fullyBypassed NOTIFY fullyBypassedChanged)

public:
    static constexpr int kDefaultPixelWidth = 649;
    static constexpr int kDefaultPixelHeight = 325;
    static constexpr UWORD kMinFrequencyCode = 10699; // 20 Hz
    static constexpr UWORD kMaxFrequencyCode = 56621; // 20 kHz
    static constexpr int kTickMs = 20;

    explicit cPEQQmlBackEnd2(QObject* parent = nullptr);
    ~cPEQQmlBackEnd2() override;

    cPEQDriverInterface* driver() const { return mDriver; }
    void setDriver(cPEQDriverInterface* driver);
    QPainterPathWrapper* svgPathDataScaleMinor() const { return mScaleMinor; }
    QPainterPathWrapper* svgPathDataScaleMajor() const { return mScaleMajor; }
    QPainterPathWrapper* combinedPath() const { return mCombinedPath; }
    QPainterPathWrapper* combinedPathLine() const { return mCombinedPathLine; }
    QQmlListProperty<cPEQScaleText> scaleTextList();
    QQmlListProperty<cPEQQmlBandBase2> bandList();
    double zeroYPos() const;
    int gainRangeMin() const { return mGainRangeMin; }
    int gainRangeMax() const { return mGainRangeMax; }
    void setGainRangeMin(int dB) { mGainRangeMin = SBYTE(dB); }
    void setGainRangeMax(int dB) { mGainRangeMax = SBYTE(dB); }
    bool overviewMode() const { return mOverviewMode; }
    void setOverviewMode(bool overview) { mOverviewMode = overview; }
    bool fillFromMin() const { return mFillFromMin; }
    void setFillFromMin(bool fill) { mFillFromMin = fill; }
    bool allowSizeChanges() const { return mAllowSizeChanges; }
    void setAllowSizeChanges(bool allow);
    float xScaleMargin() const { return mXScaleMargin; }
    void setXScaleMargin(float margin);
    float yScaleMargin() const { return mYScaleMargin; }
    void setYScaleMargin(float margin);
    double height() const { return mHeight; }
    double width() const { return mWidth; }
    bool fullyBypassed() const { return mFullyBypassed; }

    /// Stores the page's root item, lays the graph out, connects the bands present to the driver
    /// and starts the 20 ms tick.
    Q_INVOKABLE void setQMLPEQObjectAndStart(QObject* item);
    /// The change of the distance between two touch points (mm), for the selected bands.
    Q_INVOKABLE void setPinchDelta(double PinchDelta);

    // Geometry, for the band items.
    double GetGraphPosFromFreq(UWORD code) const;
    UWORD GetFreqFromGraphPos(UWORD x) const;
    double GetGraphPosFromGain(double dB) const;
    /// A gain in 1/256 dB.
    double GetGainFromGraphPos(UWORD y) const;
    int PixelWidth() const { return mPixelWidth; }
    int PixelHeight() const { return mPixelHeight; }
    double PixelsPerDb() const { return mPixelsPerDb; }
    UWORD MinFrequencyCode() const { return mMinFrequencyCode; }
    UWORD MaxFrequencyCode() const { return mMaxFrequencyCode; }

    // The band items' values; 0 (reported) for an index off the list.
    GAIN GetBandGain(int i) const;
    UWORD GetBandFreq(int i) const;
    UWORD GetBandQualityFactor(int i) const;
    UWORD GetBandFreqRangeMin(int i) const;
    UWORD GetBandFreqRangeMax(int i) const;
    UBYTE GetBandType(int i) const;
    /// Sets the driver to null and back, which reads every band again.
    void ResetDriver();
    const QList<cPEQQmlBandBase2*>& Bands() const { return mBands; }
    const QList<cPEQScaleText*>& ScaleTexts() const { return mScaleTexts; }

public slots:
    void InternalActionTick();
    // From the driver.
    void SetBandGain(uint BandIndex, GAIN Gain);
    void SetBandFreq(uint BandIndex, UWORD Freq);
    void SetBandQualityFactor(uint BandIndex, UWORD QualityFactor);
    void SetBandFreqRange(uint BandIndex, UWORD FreqMin, UWORD FreqMax);
    void SetBandType(uint BandIndex, UBYTE Type);
    void SetBypass(uint BandIndex, bool Bypass);
    void SetFullyBypassed(bool Bypass);
    // From the bands, to the driver.
    void BandFreqChanged(int i);
    void BandGainChanged(int i);
    void BandQualityFactorChanged(int i);
    void BandFreqRangeChanged(int i);
    void BandTypeChanged(int i);
    void PEQDriverDestroyed();
    void qmlSizeChanged();
    void setHeight(double height);
    void setWidth(double width);

signals:
    void driverChanged();
    void scaleTextListChanged();
    void bandListChanged();
    void zeroYPosChanged();
    void overviewModeChanged();
    void fillFromMinChanged();
    void xScaleMarginChanged();
    void yScaleMarginChanged();
    void heightChanged(double height);
    void widthChanged(double width);
    void fullyBypassedChanged(bool bypassed);
    // Declared for pages that bind them; never emitted.
    void fillCurvesChanged();
    void combinedPathChanged();

private:
    static void AppendBand(QQmlListProperty<cPEQQmlBandBase2>* list, cPEQQmlBandBase2* band);
    static int BandCount(QQmlListProperty<cPEQQmlBandBase2>* list);
    static cPEQQmlBandBase2* BandAt(QQmlListProperty<cPEQQmlBandBase2>* list, int index);
    static void ClearBands(QQmlListProperty<cPEQQmlBandBase2>* list);
    static int ScaleTextCount(QQmlListProperty<cPEQScaleText>* list);
    static cPEQScaleText* ScaleTextAt(QQmlListProperty<cPEQScaleText>* list, int index);

    bool ValidBand(uint index, const char* function, bool withIndex) const;
    void InitBasedOnSize();
    void UpdateScale();
    void ClearScaleTextList();
    void UpdateCombinedCalculation();
    void ConnectBandsToDriver();

    cPEQDriverInterface* mDriver = nullptr;
    QTimer* mTickTimer = nullptr;
    QPointer<QObject> mQmlItem;
    bool mAllowSizeChanges = false;
    QPainterPathWrapper* mCombinedPath;
    QPainterPathWrapper* mCombinedPathLine;
    bool mFillFromMin = false;
    bool mOverviewMode = false;
    QPainterPathWrapper* mScaleMinor;
    QPainterPathWrapper* mScaleMajor;
    int mPixelWidth = kDefaultPixelWidth;
    int mPixelHeight = kDefaultPixelHeight;
    double mPixelsPerDb = kDefaultPixelHeight / 40.0;
    float mXScaleMargin = 0;
    float mYScaleMargin = 0;
    double mMinFrequency = 20.0;
    double mMaxFrequency = 20000.0;
    UWORD mMinFrequencyCode = kMinFrequencyCode;
    UWORD mMaxFrequencyCode = kMaxFrequencyCode;
    SBYTE mGainRangeMin = -20;
    SBYTE mGainRangeMax = 20;
    bool mCombinedDirty = false;
    bool mScaleChanged = false;
    QList<cPEQScaleText*> mScaleTexts;
    QList<cPEQQmlBandBase2*> mBands;
    std::vector<cPEQQmlBandBase2*> mSumBands;
    bool mFullyBypassed = false;
    double mHeight = 10.0;
    double mWidth = 10.0;
    QList<QMetaObject::Connection> mBandConnections;
};
