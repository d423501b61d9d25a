#pragma once

#include "QtGUIComponents/QObjectCppOwned.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QVector>
#include <QtGui/QColor>
#include <QtQml/QQmlListProperty>

#include <array>

class cConnectedUnit;
class cPEQScaleText;
class cZoneChannelBackend;
class QPainterPathWrapper;

/// The crossover screen's graph of one zone: each way's straight-line response (flat in its pass
/// band, skirts at the slopes' nominal dB per octave through -3 dB at the crossover frequencies),
/// a 20 Hz - 20 kHz grid with labels, and the x positions of the frequency handles. It reads the
/// zone's ways, slopes and frequencies from the zone's channel backend, found through the
/// connected unit. One for the whole editor, made by the system manager; GUI thread.
class cXOverGraphBackend : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(QPainterPathWrapper* svgPathDataScaleMinor READ svgPathDataScaleMinor CONSTANT)
    Q_PROPERTY(QPainterPathWrapper* svgPathDataScaleMajor READ svgPathDataScaleMajor CONSTANT)
    Q_PROPERTY(QPainterPathWrapper* xoverLine0 READ xoverLine0 CONSTANT)
    Q_PROPERTY(QPainterPathWrapper* xoverLine1 READ xoverLine1 CONSTANT)
    Q_PROPERTY(QPainterPathWrapper* xoverLine2 READ xoverLine2 CONSTANT)
    Q_PROPERTY(QPainterPathWrapper* xoverLine3 READ xoverLine3 CONSTANT)
    Q_PROPERTY(QQmlListProperty<cPEQScaleText> scaleTextList READ scaleTextList NOTIFY scaleTextListChanged)
    Q_PROPERTY(QColor colourLine0 READ colourLine0 CONSTANT)
    Q_PROPERTY(QColor colourLine1 READ colourLine1 CONSTANT)
    Q_PROPERTY(QColor colourLine2 READ colourLine2 CONSTANT)
    Q_PROPERTY(QColor colourLine3 READ colourLine3 CONSTANT)
    Q_PROPERTY(QColor colourLineBottom READ colourLineBottom CONSTANT)
    Q_PROPERTY(QColor colourLineTop READ colourLineTop CONSTANT)
    Q_PROPERTY(int numberOfXOvers READ numberOfXOvers NOTIFY numberOfXOversChanged)
    Q_PROPERTY(float xFreq0 READ xFreq0 NOTIFY xFreq0Changed)
    Q_PROPERTY(float xFreq1 READ xFreq1 NOTIFY xFreq1Changed)
    Q_PROPERTY(float xFreq2 READ xFreq2 NOTIFY xFreq2Changed)
    Q_PROPERTY(float xFreqBottom READ xFreqBottom NOTIFY xFreqBottomChanged)
    Q_PROPERTY(float xFreqTop READ xFreqTop NOTIFY xFreqTopChanged)
    Q_PROPERTY(bool showBottomFreq READ showBottomFreq NOTIFY showBottomFreqChanged)
    Q_PROPERTY(bool showTopFreq READ showTopFreq NOTIFY showTopFreqChanged)
    Q_PROPERTY(int uwordFMin READ uwordFMin CONSTANT)
    Q_PROPERTY(int uwordFMax READ uwordFMax CONSTANT)
    Q_PROPERTY(float xFMin READ xFMin CONSTANT)
    Q_PROPERTY(float xFMax READ xFMax CONSTANT)
    Q_PROPERTY(float floatdBMin READ floatdBMin CONSTANT)
    Q_PROPERTY(float floatdBMax READ floatdBMax CONSTANT)
    Q_PROPERTY(float ydBMin READ ydBMin CONSTANT)
    Q_PROPERTY(float ydBMax READ ydBMax CONSTANT)
    Q_PROPERTY(int height READ height NOTIFY heightChanged)
    Q_PROPERTY(int width READ width NOTIFY widthChanged)

public:
    static constexpr int kWidth = 750;
    static constexpr int kHeight = 180;
    static constexpr double kPixelsPerdB = 4.0;
    static constexpr double kBottomLabelMargin = 12.0;
    static constexpr double kLeftLabelMargin = 12.0;
    static constexpr double kMinFrequency = 20.0;
    static constexpr double kMaxFrequency = 20000.0;
    static constexpr signed char kMinLevel = -40;
    static constexpr signed char kMaxLevel = 5;
    /// Where a skirt ends: 5 dB above the bottom of the graph.
    static constexpr double kSkirtFloor = kMinLevel + 5;
    static constexpr int kMaxWays = 4;
    static constexpr int kUpdateDelayMs = 20;
    /// Frequency codes per octave.
    static constexpr double kCodesPerOctave = 4608.0;

    /// One way's inputs to its outline: the slope indices as the zone backend gives them (way 0's
    /// lower and the last way's higher list start with "None") and the codes of its bounding
    /// frequencies.
    struct sWay
    {
        int way = 0;
        int ways = 1;
        int lowerSlope = 0;
        int higherSlope = 0;
        int lowerCode = 0;
        int upperCode = 0;
    };

    explicit cXOverGraphBackend(cConnectedUnit& unit, QObject* parent = nullptr);
    ~cXOverGraphBackend() override;

    /// DB per octave of a slope index (without the "None" entry); 24 outside the table.
    static int SlopedBPerOctave(int index);
    /// The level at which a way's skirts cross (below 0 dB the way is drawn as a triangle).
    static double MeetingLevel(double lowerCode, double upperCode, double a, double b);
    /// The way's outline in pixels, in drawing order.
    static QVector<QPointF> WayPoints(const sWay& way);
    /// x of a frequency code and y of a level, in single precision.
    static float GetGraphPosFromFreq(float code);
    static float GetGraphPosFromdB(float dB);

    QPainterPathWrapper* svgPathDataScaleMinor() const { return mPaths[0]; }
    QPainterPathWrapper* svgPathDataScaleMajor() const { return mPaths[1]; }
    QPainterPathWrapper* xoverLine0() const { return mPaths[2]; }
    QPainterPathWrapper* xoverLine1() const { return mPaths[3]; }
    QPainterPathWrapper* xoverLine2() const { return mPaths[4]; }
    QPainterPathWrapper* xoverLine3() const { return mPaths[5]; }
    QPainterPathWrapper* WayLine(int way) const { return mPaths[size_t(2 + way)]; }
    QQmlListProperty<cPEQScaleText> scaleTextList();
    const QList<cPEQScaleText*>& ScaleTexts() const { return mScaleTexts; }
    QColor colourLine0() const { return lineColour(0); }
    QColor colourLine1() const { return lineColour(1); }
    QColor colourLine2() const { return lineColour(2); }
    QColor colourLine3() const { return lineColour(3); }
    QColor colourLineBottom() const { return lineColour(0); }
    QColor colourLineTop() const { return lineColour(3); }
    int numberOfXOvers() const { return mNumberOfXOvers; }
    float xFreq0() const { return mXFreq0; }
    float xFreq1() const { return mXFreq1; }
    float xFreq2() const { return mXFreq2; }
    float xFreqBottom() const { return mXFreqBottom; }
    float xFreqTop() const { return mXFreqTop; }
    bool showBottomFreq() const { return mShowBottomFreq; }
    bool showTopFreq() const { return mShowTopFreq; }
    int uwordFMin() const { return mUwordFMin; }
    int uwordFMax() const { return mUwordFMax; }
    float xFMin() const { return GetGraphPosFromFreq(float(mUwordFMin)); }
    float xFMax() const { return GetGraphPosFromFreq(float(mUwordFMax)); }
    float floatdBMin() const { return float(kMinLevel); }
    float floatdBMax() const { return float(kMaxLevel); }
    float ydBMin() const { return GetGraphPosFromdB(float(kMinLevel)); }
    float ydBMax() const { return GetGraphPosFromdB(float(kMaxLevel)); }
    int height() const { return kHeight; }
    int width() const { return kWidth; }
    int Zone() const { return mZone; }
    bool UpdatePending() const { return mUpdateTimer.isActive(); }

    Q_INVOKABLE void setZone(int zone);
    Q_INVOKABLE QColor lineColour(int way) const;

public slots:
    void ScheduleUpdate();
    void UpdateVisuals();

signals:
    void scaleTextListChanged();
    void numberOfXOversChanged();
    void xFreq0Changed();
    void xFreq1Changed();
    void xFreq2Changed();
    void xFreqBottomChanged();
    void xFreqTopChanged();
    void showBottomFreqChanged();
    void showTopFreqChanged();
    void heightChanged();
    void widthChanged();

private:
    void UpdateScale();
    void ClearScaleTextList();
    void ConnectZoneSignals();
    void DisconnectZoneSignals();
    cZoneChannelBackend* ZoneBackend() const;
    static int ScaleTextListCount(QQmlListProperty<cPEQScaleText>* list);
    static cPEQScaleText* ScaleTextListAt(QQmlListProperty<cPEQScaleText>* list, int index);

    cConnectedUnit& mUnit;
    std::array<QPainterPathWrapper*, 6> mPaths{};
    UWORD mUwordFMin;
    UWORD mUwordFMax;
    int mNumberOfXOvers = 0;
    float mXFreq0 = 0;
    float mXFreq1 = 0;
    float mXFreq2 = 0;
    float mXFreqBottom = 0;
    float mXFreqTop = 0;
    bool mShowBottomFreq = false;
    bool mShowTopFreq = false;
    QList<cPEQScaleText*> mScaleTexts;
    int mZone = -1;
    // The zone backend whose changes are followed.
    QPointer<cZoneChannelBackend> mConnectedZone;
    QTimer mUpdateTimer;
};
