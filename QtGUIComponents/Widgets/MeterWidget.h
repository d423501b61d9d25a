#pragma once

#include "QtGUIComponents/Widgets/BasicMeterWidget.h"
#include "QtGUIComponents/Widgets/SquishableWidget.h"
#include "VNNet/Controls/MeterDriverBase.h"

#include <QtGui/QImage>
#include <QtGui/QPixmap>

#include <atomic>
#include <mutex>

/// Pictures a meter's user supplies in place of the drawn ones; the user owns them and keeps them
/// while the meter lives. The alternatives, when not null, serve while the display-state toggle is
/// off.
struct sMeterWidgetImages
{
    QImage mInactiveImage;
    QImage mActiveImage;
    QImage mAlternativeInactiveImage;
    QImage mAlternativeActiveImage;
};

/// The widget-set meter as a meter display: a squishable widget that a meter driver hands gains,
/// and that announces its deletion to whoever binds it. GUI thread, except as the derived class
/// says.
class cMeterWidgetBase : public cSquishableWidget, public cMeterDriverBase
{
    Q_OBJECT

public:
    explicit cMeterWidgetBase(QWidget* parent = nullptr);
    /// Announces the deletion (a derived widget may announce it once more).
    ~cMeterWidgetBase() override;

    void SetName(const char* name) override;
    virtual void SetConnected(bool connected) = 0;
    virtual void IgnoreMeterSuppression(bool ignore) = 0;
    void SignalDeletion();
    bool IsSetUp() const { return mSetUp; }

signals:
    void AboutToBeDeleted();

protected:
    bool mSetUp = false;
};

/// A level meter of the widget set: turns gains into lengths on a linear scale between a bottom
/// and a top gain, or into steps, and shows them on its child bar with pictures from its user or
/// from the graphics factory's meter classes through the image cache. GUI thread, except
/// NewMeterValueLog and SetDisplayStateToggle, which take any thread: the meter driver calls them
/// on the Syscall thread.
class cMeterWidget : public cMeterWidgetBase
{
    Q_OBJECT
    Q_PROPERTY(int MeterLevel READ GetMeterLevelProperty STORED true FINAL)

public:
    enum eStereoChannel : int
    {
        eLeft = 0,
        eRight = 1,
        eMono = 2
    };
    /// The looks; each row of the style table in MeterWidget.cpp. An int underneath: a style
    /// outside the table is reported and drawn as the default.
    enum eMeterStyle : int
    {
        eStyleDefaultNoBallistics = 0,
        eStyleDefault = 1,
        eStyleGainReduction = 2,
        eStyleGainReductionNoBorder = 3,
        eStyleThreeColourNoBallistics = 4,
        eStyleThreeColour = 5,
        eStyleGreen = 6,
        eStyleGreenInverted = 7,
        eStyleRed = 8,
        eStyleRedInverted = 9,
        eStyleTinyNoBallistics = 10,
        eStyleTinyGainReduction = 11,
        eStyleOrange = 12,
        eStyleGrey = 13,
    };

    explicit cMeterWidget(QWidget* parent = nullptr);
    ~cMeterWidget() override;

    /// Sets the meter up: look, pictures (null: the graphics factory's), scale and the offset
    /// added to the scale in the factory's ids.
    virtual void Init(short bottom, short top, eMeterStyle style, sMeterWidgetImages* images, short scaleOffset);
    /// Any thread: a new level and peak in 1/256 dB.
    void NewMeterValueLog(short level, short peak) override;
    /// Any thread: the pictures are rebuilt on the GUI thread when it changes.
    void SetDisplayStateToggle(bool on) override;
    bool UseDisplayValueNoBallistics() override;

    void SetMinAndMaxGain(short bottom, short top);
    void SetStereoChannel(eStereoChannel channel);
    /// Steps in place of the linear scale; thresholds stay the caller's and must outlive the widget.
    void SetStepped(unsigned char count, short* thresholds, cBasicMeterWidget::eAlignment alignment);
    void SetAlignment(cBasicMeterWidget::eAlignment alignment);
    void DisableOverlay(bool disable);
    void ShowScaleNumbers(bool show);

    void SetName(const char* name) override;
    void SetConnected(bool connected) override;
    void IgnoreMeterSuppression(bool ignore) override;

    int GetMeterLevelProperty() const;
    cBasicMeterWidget* Bar() const { return mBar; }
    int Border() const { return mBorder; }
    eMeterStyle Style() const { return mStyle.load(); }
    bool HasOverlay() const { return mOverlay.load(); }
    bool HasLineScale() const { return mLineScale.load(); }
    const QPixmap& Background() const { return mBackground; }
    /// The factory's meter name for the look, toggle and channel now set.
    QString MeterName() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void RequestPixmapUpdate();

protected slots:
    virtual void UpdatePixmaps();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void SetScale();
    void UpdateMeter();
    /// Under mValueMutex: the length of gain on the linear scale.
    int LengthOfGain(short gain) const;
    void CreatePixmapsFromImages();
    void GetPixmapsFromGraphicsFactory();
    static QPixmap CreateScaledPixmap(const QImage& image, const QSize& size);

    cBasicMeterWidget* mBar;
    int mBorder = 0;
    eStereoChannel mStereoChannel = eMono;
    sMeterWidgetImages* mImages = nullptr;
    std::atomic<eMeterStyle> mStyle{eStyleDefaultNoBallistics}; // the driver may ask for its ballistics on its thread
    short mScaleOffset = 0;
    std::atomic<bool> mOverlay{true};
    std::atomic<bool> mLineScale{true};
    std::atomic<bool> mDisplayStateToggle{true};
    QPixmap mBackground;

    // What turns a gain into a length: written on the GUI thread, read by NewMeterValueLog on
    // the driver's thread. Lock order: mValueMutex, then the bar's pending-span mutex.
    mutable std::mutex mValueMutex;
    bool mStepped = false;
    unsigned char mStepCount = 12;
    short* mStepThresholds = nullptr;
    float mPixelsPerStep = 0.0f;
    short mLevel = -32767;
    short mPeak = -32767;
    float mPixelsPerUnit = 0.0f;
    int mMeterLength = 0;
    short mTop = 0;
    short mBottom = 0;
};
