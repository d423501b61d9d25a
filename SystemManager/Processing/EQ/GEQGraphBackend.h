#pragma once

#include "SystemManager/Processing/EQ/GEQDriver.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>

#include <array>
#include <bitset>
#include <complex>
#include <vector>

class QPainterPathWrapper;

/// The frequency response of a 28-band graphic EQ for QML ("GEQGraphBackend"): every band's
/// biquad, as its driver reports it, evaluated at each pixel column of the graph at 96 kHz,
/// summed in dB and handed over as one painter path; with the band frequencies and labels and the
/// coordinate conversions the page places its grid and analyser bars with. Made by the page;
/// GUI thread (the driver's signals arrive queued).
class cGEQGraphBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(cGEQDriverInterface* driver READ driver WRITE setDriver NOTIFY driverChanged)
    Q_PROPERTY(double height READ height WRITE setHeight NOTIFY heightChanged)
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY widthChanged)
    Q_PROPERTY(double graphMinFreq READ graphMinFreq WRITE setGraphMinFreq NOTIFY graphMinFreqChanged)
    Q_PROPERTY(double graphMaxFreq READ graphMaxFreq WRITE setGraphMaxFreq NOTIFY graphMaxFreqChanged)
    Q_PROPERTY(QPainterPathWrapper* path READ path CONSTANT)
    Q_PROPERTY(QVariantList bandFrequencies READ bandFrequencies CONSTANT)
    Q_PROPERTY(QStringList bandLabels READ bandLabels CONSTANT)
    /// The levels the page draws lines at (+12, 0 and -12 dB) and their labels ("12", "0", "-12").
    Q_PROPERTY(QVariantList levelLines READ levelLines CONSTANT)
    Q_PROPERTY(QStringList levelLabels READ levelLabels CONSTANT)
    Q_PROPERTY(bool bypassed READ bypassed NOTIFY bypassedChanged)

public:
    static constexpr int kBands = 28;
    static constexpr double kSampleRate = 96000.0;
    /// The span of the graph: +24 dB at the top to -30 dB at the bottom.
    static constexpr double kTopdB = 24.0;
    static constexpr double kSpandB = 54.0;
    /// The level of a band whose response is zero at a column.
    static constexpr double kZeroResponsedB = -80.0;
    static const std::array<double, kBands> kBandFrequencies;

    explicit cGEQGraphBackend(QObject* parent = nullptr);
    ~cGEQGraphBackend() override;

    cGEQDriverInterface* driver() const { return mDriver; }
    double height() const { return mHeight; }
    double width() const { return mWidth; }
    double graphMinFreq() const { return mGraphMinFreq; }
    double graphMaxFreq() const { return mGraphMaxFreq; }
    QPainterPathWrapper* path() const { return mPath; }
    QVariantList bandFrequencies() const;
    QStringList bandLabels() const;
    QVariantList levelLines() const;
    QStringList levelLabels() const;
    /// The bands' labels, "31" to "16k", shared with the band faders.
    static const QStringList& BandLabelTexts();
    bool bypassed() const { return mBypassed; }

    /// The number of columns drawn: the integer part of the width; 0 below 2 columns, as the
    /// column frequencies divide by the number of columns less one.
    int Columns() const;
    /// Column i's frequency in Hz.
    double ColumnFrequency(int column) const;
    /// The summed level of column i in dB (0 before any band is calculated).
    double SumLevel(int column) const;
    /// Whether a positive size was given.
    bool Sized() const { return mSized; }
    /// Whether a recalculation is waiting for the next event-loop turn.
    bool RecalculationPending() const { return mTimer != 0; }
    /// The number of times the path was built.
    int PathBuilds() const { return mPathBuilds; }

    Q_INVOKABLE double getGraphPosFromGain(double gain) const;
    Q_INVOKABLE double getGraphPosFromFreq(double freq) const;

public slots:
    void setHeight(double height);
    void setWidth(double width);
    void setGraphMinFreq(double hz);
    void setGraphMaxFreq(double hz);
    void setDriver(cGEQDriverInterface* driver);
    void SetBypassed(bool bypassed);
    /// Stores a band's coefficients and marks it; a band outside 0..27 is ignored.
    void SetBandData(int BandNum, SLONG a0, SLONG a1, SLONG a2, SLONG b1, SLONG b2);

signals:
    void driverChanged(cGEQDriverInterface* driver);
    void heightChanged(double height);
    void widthChanged(double width);
    void graphMinFreqChanged(double hz);
    void graphMaxFreqChanged(double hz);
    void bypassedChanged(bool bypassed);
    void RequestGraphRedraw();

protected:
    void timerEvent(QTimerEvent* event) override;

private slots:
    void UpdateGraph();
    void CalculateBiQuad(int BandNum, SLONG a0, SLONG a1, SLONG a2, SLONG b1, SLONG b2, bool UpdatePath);
    // The driver's band signal carries the band as a byte.
    void BandDataChangedSlot(UBYTE BandNum, SLONG a0, SLONG a1, SLONG a2, SLONG b1, SLONG b2);

private:
    void Resize();
    void ConnectDriver(bool connect);

    bool mSized = false;
    float mPixelsPerdB = 0.0F;
    std::vector<std::complex<double>> mZInverse;
    std::bitset<kBands> mMarks;
    std::array<sGEQBandData, kBands> mCoefficients{};
    std::array<std::vector<double>, kBands> mBandLevels;
    std::vector<double> mSumLevels;
    bool mBypassed = false;
    double mHeight = 0.0;
    double mWidth = 0.0;
    cGEQDriverInterface* mDriver = nullptr;
    QPainterPathWrapper* mPath;
    double mGraphMinFreq = 30.0;
    double mGraphMaxFreq = 22500.0;
    int mTimer = 0;
    int mPathBuilds = 0;
};
