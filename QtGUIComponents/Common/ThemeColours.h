#pragma once

#include <QtCore/QMetaType>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtGui/QColor>

class QQmlEngine;
class QJSEngine;

// The colour sets the theme hands to QML: value types whose fields QML reads by name.

/// The look of a gain-reduction graph's curve: line colour and width, fill gradient. A value type QML
/// reads through the theme; any thread.
class cGRGraphColours
{
    Q_GADGET
    Q_PROPERTY(QColor mainLineColour READ mainLineColour CONSTANT)
    Q_PROPERTY(double mainLineWidth READ mainLineWidth CONSTANT)
    Q_PROPERTY(QColor fillColourTop READ fillColourTop CONSTANT)
    Q_PROPERTY(QColor fillColourBottom READ fillColourBottom CONSTANT)

public:
    cGRGraphColours() = default;
    cGRGraphColours(
        const QColor& mainLineColour,
        double mainLineWidth,
        const QColor& fillColourTop,
        const QColor& fillColourBottom)
        : mMainLineColour(mainLineColour)
        , mMainLineWidth(mainLineWidth)
        , mFillColourTop(fillColourTop)
        , mFillColourBottom(fillColourBottom)
    {
    }

    QColor mainLineColour() const { return mMainLineColour; }
    double mainLineWidth() const { return mMainLineWidth; }
    QColor fillColourTop() const { return mFillColourTop; }
    QColor fillColourBottom() const { return mFillColourBottom; }

private:
    QColor mMainLineColour;
    double mMainLineWidth = 0.0;
    QColor mFillColourTop;
    QColor mFillColourBottom;
};

/// The colours of a parametric equaliser graph: the sum curve and one per band. A value type QML reads
/// through the theme; any thread.
class cPEQGraphColours
{
    Q_GADGET
    Q_PROPERTY(QColor overviewColour READ overviewColour CONSTANT)
    Q_PROPERTY(QColor hpfBandColour READ hpfBandColour CONSTANT)
    Q_PROPERTY(QColor lpfBandColour READ lpfBandColour CONSTANT)
    Q_PROPERTY(QColor sideChainLPFBandColour READ sideChainLPFBandColour CONSTANT)
    Q_PROPERTY(QColor lfBandColour READ lfBandColour CONSTANT)
    Q_PROPERTY(QColor lmBandColour READ lmBandColour CONSTANT)
    Q_PROPERTY(QColor hmBandColour READ hmBandColour CONSTANT)
    Q_PROPERTY(QColor hfBandColour READ hfBandColour CONSTANT)

public:
    cPEQGraphColours() = default;
    cPEQGraphColours(
        const QColor& overviewColour,
        const QColor& hpfBandColour,
        const QColor& lpfBandColour,
        const QColor& sideChainLPFBandColour,
        const QColor& lfBandColour,
        const QColor& lmBandColour,
        const QColor& hmBandColour,
        const QColor& hfBandColour)
        : mOverviewColour(overviewColour)
        , mHpfBandColour(hpfBandColour)
        , mLpfBandColour(lpfBandColour)
        , mSideChainLPFBandColour(sideChainLPFBandColour)
        , mLfBandColour(lfBandColour)
        , mLmBandColour(lmBandColour)
        , mHmBandColour(hmBandColour)
        , mHfBandColour(hfBandColour)
    {
    }

    QColor overviewColour() const { return mOverviewColour; }
    QColor hpfBandColour() const { return mHpfBandColour; }
    QColor lpfBandColour() const { return mLpfBandColour; }
    QColor sideChainLPFBandColour() const { return mSideChainLPFBandColour; }
    QColor lfBandColour() const { return mLfBandColour; }
    QColor lmBandColour() const { return mLmBandColour; }
    QColor hmBandColour() const { return mHmBandColour; }
    QColor hfBandColour() const { return mHfBandColour; }

private:
    QColor mOverviewColour;
    QColor mHpfBandColour;
    QColor mLpfBandColour;
    QColor mSideChainLPFBandColour;
    QColor mLfBandColour;
    QColor mLmBandColour;
    QColor mHmBandColour;
    QColor mHfBandColour;
};

/// The grid lines of a graph's scale. A value type QML reads through the theme; any thread.
class cGraphLineColours
{
    Q_GADGET
    Q_PROPERTY(QColor scaleMajor READ scaleMajor CONSTANT)
    Q_PROPERTY(QColor scaleMinor READ scaleMinor CONSTANT)

public:
    cGraphLineColours() = default;
    cGraphLineColours(const QColor& scaleMajor, const QColor& scaleMinor)
        : mScaleMajor(scaleMajor)
        , mScaleMinor(scaleMinor)
    {
    }

    QColor scaleMajor() const { return mScaleMajor; }
    QColor scaleMinor() const { return mScaleMinor; }

private:
    QColor mScaleMajor;
    QColor mScaleMinor;
};

/// A rotary control's tick and arc. A value type QML reads through the theme; any thread.
class cRotaryColours
{
    Q_GADGET
    Q_PROPERTY(QColor tickColour READ tickColour CONSTANT)
    Q_PROPERTY(QColor arcColour READ arcColour CONSTANT)

public:
    cRotaryColours() = default;
    cRotaryColours(const QColor& tickColour, const QColor& arcColour)
        : mTickColour(tickColour)
        , mArcColour(arcColour)
    {
    }

    QColor tickColour() const { return mTickColour; }
    QColor arcColour() const { return mArcColour; }

private:
    QColor mTickColour;
    QColor mArcColour;
};

/// The colours an LED can show, off included. A value type QML reads through the theme; any thread.
class cLEDColours
{
    Q_GADGET
    Q_PROPERTY(QColor off READ off CONSTANT)
    Q_PROPERTY(QColor red READ red CONSTANT)
    Q_PROPERTY(QColor green READ green CONSTANT)
    Q_PROPERTY(QColor yellow READ yellow CONSTANT)
    Q_PROPERTY(QColor blue READ blue CONSTANT)
    Q_PROPERTY(QColor magenta READ magenta CONSTANT)
    Q_PROPERTY(QColor cyan READ cyan CONSTANT)
    Q_PROPERTY(QColor white READ white CONSTANT)

public:
    cLEDColours() = default;
    cLEDColours(
        const QColor& off,
        const QColor& red,
        const QColor& green,
        const QColor& yellow,
        const QColor& blue,
        const QColor& magenta,
        const QColor& cyan,
        const QColor& white)
        : mOff(off)
        , mRed(red)
        , mGreen(green)
        , mYellow(yellow)
        , mBlue(blue)
        , mMagenta(magenta)
        , mCyan(cyan)
        , mWhite(white)
    {
    }

    QColor off() const { return mOff; }
    QColor red() const { return mRed; }
    QColor green() const { return mGreen; }
    QColor yellow() const { return mYellow; }
    QColor blue() const { return mBlue; }
    QColor magenta() const { return mMagenta; }
    QColor cyan() const { return mCyan; }
    QColor white() const { return mWhite; }

private:
    QColor mOff;
    QColor mRed;
    QColor mGreen;
    QColor mYellow;
    QColor mBlue;
    QColor mMagenta;
    QColor mCyan;
    QColor mWhite;
};

/// The states of a list item (scenes, selections): borders and fills. A value type QML reads through
/// the theme; any thread.
class cListItemColours
{
    Q_GADGET
    Q_PROPERTY(QColor defaultBorderColour READ defaultBorderColour CONSTANT)
    Q_PROPERTY(QColor selectedBorderColour READ selectedBorderColour CONSTANT)
    Q_PROPERTY(QColor selectedSpecialNextColour READ selectedSpecialNextColour CONSTANT)
    Q_PROPERTY(QColor selectedSpecialColour READ selectedSpecialColour CONSTANT)
    Q_PROPERTY(QColor selectedNextColour READ selectedNextColour CONSTANT)
    Q_PROPERTY(QColor selectedColour READ selectedColour CONSTANT)
    Q_PROPERTY(QColor nextColour READ nextColour CONSTANT)
    Q_PROPERTY(QColor holdColour READ holdColour CONSTANT)
    Q_PROPERTY(QColor inactiveColour READ inactiveColour CONSTANT)
    Q_PROPERTY(QColor overwriteColour READ overwriteColour CONSTANT)
    Q_PROPERTY(QColor unselectedColour READ unselectedColour CONSTANT)
    Q_PROPERTY(QColor inactiveBorderColour READ inactiveBorderColour CONSTANT)
    Q_PROPERTY(QColor recallProgressColour READ recallProgressColour CONSTANT)

public:
    cListItemColours() = default;
    cListItemColours(
        const QColor& defaultBorderColour,
        const QColor& selectedBorderColour,
        const QColor& selectedSpecialNextColour,
        const QColor& selectedSpecialColour,
        const QColor& selectedNextColour,
        const QColor& selectedColour,
        const QColor& nextColour,
        const QColor& holdColour,
        const QColor& inactiveColour,
        const QColor& overwriteColour,
        const QColor& unselectedColour,
        const QColor& inactiveBorderColour,
        const QColor& recallProgressColour)
        : mDefaultBorderColour(defaultBorderColour)
        , mSelectedBorderColour(selectedBorderColour)
        , mSelectedSpecialNextColour(selectedSpecialNextColour)
        , mSelectedSpecialColour(selectedSpecialColour)
        , mSelectedNextColour(selectedNextColour)
        , mSelectedColour(selectedColour)
        , mNextColour(nextColour)
        , mHoldColour(holdColour)
        , mInactiveColour(inactiveColour)
        , mOverwriteColour(overwriteColour)
        , mUnselectedColour(unselectedColour)
        , mInactiveBorderColour(inactiveBorderColour)
        , mRecallProgressColour(recallProgressColour)
    {
    }

    QColor defaultBorderColour() const { return mDefaultBorderColour; }
    QColor selectedBorderColour() const { return mSelectedBorderColour; }
    QColor selectedSpecialNextColour() const { return mSelectedSpecialNextColour; }
    QColor selectedSpecialColour() const { return mSelectedSpecialColour; }
    QColor selectedNextColour() const { return mSelectedNextColour; }
    QColor selectedColour() const { return mSelectedColour; }
    QColor nextColour() const { return mNextColour; }
    QColor holdColour() const { return mHoldColour; }
    QColor inactiveColour() const { return mInactiveColour; }
    QColor overwriteColour() const { return mOverwriteColour; }
    QColor unselectedColour() const { return mUnselectedColour; }
    QColor inactiveBorderColour() const { return mInactiveBorderColour; }
    QColor recallProgressColour() const { return mRecallProgressColour; }

private:
    QColor mDefaultBorderColour;
    QColor mSelectedBorderColour;
    QColor mSelectedSpecialNextColour;
    QColor mSelectedSpecialColour;
    QColor mSelectedNextColour;
    QColor mSelectedColour;
    QColor mNextColour;
    QColor mHoldColour;
    QColor mInactiveColour;
    QColor mOverwriteColour;
    QColor mUnselectedColour;
    QColor mInactiveBorderColour;
    QColor mRecallProgressColour;
};

/// The bank view's strips and master section. A value type QML reads through the theme; any thread.
class cBankViewColours
{
    Q_GADGET
    Q_PROPERTY(QColor masterSectionBackground READ masterSectionBackground CONSTANT)
    Q_PROPERTY(QColor stripBackground READ stripBackground CONSTANT)
    Q_PROPERTY(QColor selectedStripBackground READ selectedStripBackground CONSTANT)
    Q_PROPERTY(QColor stripBorder READ stripBorder CONSTANT)
    Q_PROPERTY(QColor geqFaderFlip READ geqFaderFlip CONSTANT)

public:
    cBankViewColours() = default;
    cBankViewColours(
        const QColor& masterSectionBackground,
        const QColor& stripBackground,
        const QColor& selectedStripBackground,
        const QColor& stripBorder,
        const QColor& geqFaderFlip)
        : mMasterSectionBackground(masterSectionBackground)
        , mStripBackground(stripBackground)
        , mSelectedStripBackground(selectedStripBackground)
        , mStripBorder(stripBorder)
        , mGeqFaderFlip(geqFaderFlip)
    {
    }

    QColor masterSectionBackground() const { return mMasterSectionBackground; }
    QColor stripBackground() const { return mStripBackground; }
    QColor selectedStripBackground() const { return mSelectedStripBackground; }
    QColor stripBorder() const { return mStripBorder; }
    QColor geqFaderFlip() const { return mGeqFaderFlip; }

private:
    QColor mMasterSectionBackground;
    QColor mStripBackground;
    QColor mSelectedStripBackground;
    QColor mStripBorder;
    QColor mGeqFaderFlip;
};

/// The automatic mic mixer's four channel colours. A value type QML reads through the theme; any thread.
class cAMMColours
{
    Q_GADGET
    Q_PROPERTY(QColor amm1 READ amm1 CONSTANT)
    Q_PROPERTY(QColor amm2 READ amm2 CONSTANT)
    Q_PROPERTY(QColor amm3 READ amm3 CONSTANT)
    Q_PROPERTY(QColor amm4 READ amm4 CONSTANT)

public:
    cAMMColours() = default;
    cAMMColours(const QColor& amm1, const QColor& amm2, const QColor& amm3, const QColor& amm4)
        : mAmm1(amm1)
        , mAmm2(amm2)
        , mAmm3(amm3)
        , mAmm4(amm4)
    {
    }

    QColor amm1() const { return mAmm1; }
    QColor amm2() const { return mAmm2; }
    QColor amm3() const { return mAmm3; }
    QColor amm4() const { return mAmm4; }

private:
    QColor mAmm1;
    QColor mAmm2;
    QColor mAmm3;
    QColor mAmm4;
};

/// The dynamics pages' graphs, meters and gain-reduction history. A value type QML reads through
/// the theme; any thread.
class cDynamicsColours
{
    Q_GADGET
    Q_PROPERTY(QColor graphBackground READ graphBackground CONSTANT)
    Q_PROPERTY(QColor handle READ handle CONSTANT)
    Q_PROPERTY(QColor meterBackground READ meterBackground CONSTANT)
    Q_PROPERTY(QColor meterBorder READ meterBorder CONSTANT)
    Q_PROPERTY(QColor meterLevel READ meterLevel CONSTANT)
    Q_PROPERTY(QColor meterReduction READ meterReduction CONSTANT)
    Q_PROPERTY(QColor greyed READ greyed CONSTANT)
    Q_PROPERTY(QColor historyFill READ historyFill CONSTANT)
    Q_PROPERTY(QColor scaleText READ scaleText CONSTANT)
    Q_PROPERTY(QColor sideChainBandPass READ sideChainBandPass CONSTANT)

public:
    cDynamicsColours() = default;
    cDynamicsColours(
        const QColor& graphBackground,
        const QColor& handle,
        const QColor& meterBackground,
        const QColor& meterBorder,
        const QColor& meterLevel,
        const QColor& meterReduction,
        const QColor& greyed,
        const QColor& historyFill,
        const QColor& scaleText,
        const QColor& sideChainBandPass)
        : mGraphBackground(graphBackground)
        , mHandle(handle)
        , mMeterBackground(meterBackground)
        , mMeterBorder(meterBorder)
        , mMeterLevel(meterLevel)
        , mMeterReduction(meterReduction)
        , mGreyed(greyed)
        , mHistoryFill(historyFill)
        , mScaleText(scaleText)
        , mSideChainBandPass(sideChainBandPass)
    {
    }

    QColor graphBackground() const { return mGraphBackground; }
    QColor handle() const { return mHandle; }
    QColor meterBackground() const { return mMeterBackground; }
    QColor meterBorder() const { return mMeterBorder; }
    QColor meterLevel() const { return mMeterLevel; }
    QColor meterReduction() const { return mMeterReduction; }
    QColor greyed() const { return mGreyed; }
    QColor historyFill() const { return mHistoryFill; }
    QColor scaleText() const { return mScaleText; }
    QColor sideChainBandPass() const { return mSideChainBandPass; }

private:
    QColor mGraphBackground;
    QColor mHandle;
    QColor mMeterBackground;
    QColor mMeterBorder;
    QColor mMeterLevel;
    QColor mMeterReduction;
    QColor mGreyed;
    QColor mHistoryFill;
    QColor mScaleText;
    QColor mSideChainBandPass;
};

Q_DECLARE_METATYPE(cGRGraphColours)
Q_DECLARE_METATYPE(cPEQGraphColours)
Q_DECLARE_METATYPE(cGraphLineColours)
Q_DECLARE_METATYPE(cRotaryColours)
Q_DECLARE_METATYPE(cLEDColours)
Q_DECLARE_METATYPE(cListItemColours)
Q_DECLARE_METATYPE(cBankViewColours)
Q_DECLARE_METATYPE(cAMMColours)
Q_DECLARE_METATYPE(cDynamicsColours)

/// The editor's look shared by QML pages and drawn controls: colour sets, spacings and scale
/// factors. One program-wide instance (the QML singleton "Theme"), made by start-up and handed to
/// deferred deletion at exit; owned by native code, never by a QML engine. GUI thread.
class cThemeColours : public QObject
{
    Q_OBJECT
    Q_PROPERTY(cGRGraphColours grGraphActive READ grGraphActive CONSTANT)
    Q_PROPERTY(cGRGraphColours grGraphBypassed READ grGraphBypassed CONSTANT)
    Q_PROPERTY(cPEQGraphColours peqGraphActive READ peqGraphActive CONSTANT)
    Q_PROPERTY(cPEQGraphColours peqGraphBypassed READ peqGraphBypassed CONSTANT)
    Q_PROPERTY(cGraphLineColours graphLine READ graphLine CONSTANT)
    Q_PROPERTY(cRotaryColours rotaryColours READ rotaryColours CONSTANT)
    Q_PROPERTY(QColor mainThemeColour READ mainThemeColour CONSTANT)
    Q_PROPERTY(QColor peqZeroLineColour READ peqZeroLineColour CONSTANT)
    Q_PROPERTY(QColor tftActiveColour READ tftActiveColour CONSTANT)
    Q_PROPERTY(QColor blockingLayerColour READ blockingLayerColour CONSTANT)
    Q_PROPERTY(QColor virtualSoundCheckColour READ virtualSoundCheckColour CONSTANT)
    Q_PROPERTY(QColor panIndicatorColour READ panIndicatorColour CONSTANT)
    Q_PROPERTY(QColor routingPostColour READ routingPostColour CONSTANT)
    Q_PROPERTY(QColor routingPreColour READ routingPreColour CONSTANT)
    Q_PROPERTY(cLEDColours ledColours READ ledColours CONSTANT)
    Q_PROPERTY(double scaleFactor READ scaleFactor WRITE setScaleFactor NOTIFY scaleFactorChanged)
    Q_PROPERTY(QString productName READ productName CONSTANT)
    Q_PROPERTY(double majorSpacing READ majorSpacing CONSTANT)
    Q_PROPERTY(double minorSpacing READ minorSpacing CONSTANT)
    Q_PROPERTY(double panelGap READ panelGap CONSTANT)
    Q_PROPERTY(double maxRoutingBarWidth READ maxRoutingBarWidth CONSTANT)
    Q_PROPERTY(cListItemColours listItem READ listItem CONSTANT)
    Q_PROPERTY(QColor copyColour READ copyColour CONSTANT)
    Q_PROPERTY(QColor pasteColour READ pasteColour CONSTANT)
    Q_PROPERTY(QColor resetColour READ resetColour CONSTANT)
    Q_PROPERTY(QColor listenColour READ listenColour CONSTANT)
    Q_PROPERTY(cBankViewColours bankViewColours READ bankViewColours CONSTANT)
    Q_PROPERTY(QColor formBackgroundColour READ formBackgroundColour CONSTANT)
    Q_PROPERTY(int ioCellSize READ ioCellSize CONSTANT)
    Q_PROPERTY(cAMMColours ammColours READ ammColours CONSTANT)
    Q_PROPERTY(double editorScaleFactor READ editorScaleFactor CONSTANT)
    Q_PROPERTY(cDynamicsColours dynamicsColours READ dynamicsColours CONSTANT)

public:
    /// Nothing reads the I/O cell size or the editor scale factor yet; these keep them defined.
    static constexpr int kDefaultIOCellSize = 32;
    static constexpr double kDefaultEditorScaleFactor = 1.0;

    explicit cThemeColours(QObject* parent = nullptr);
    ~cThemeColours() override;

    /// The program's instance; null, with a report, before start-up has made it.
    static cThemeColours* Instance();
    /// The provider of the QML singleton "Theme": the program's instance, never a new one.
    static QObject* SingletonProvider(QQmlEngine* engine, QJSEngine* scriptEngine);
    /// Start-up: makes the program's instance once; later calls return the one there is.
    static cThemeColours* CreateInstance();
    /// Exit: hands the instance to deferred deletion and clears it.
    static void ReleaseInstance();

    cGRGraphColours grGraphActive() const { return mGRGraphActive; }
    cGRGraphColours grGraphBypassed() const { return mGRGraphBypassed; }
    cPEQGraphColours peqGraphActive() const { return mPEQGraphActive; }
    cPEQGraphColours peqGraphBypassed() const { return mPEQGraphBypassed; }
    cGraphLineColours graphLine() const { return mGraphLine; }
    cRotaryColours rotaryColours() const { return mRotaryColours; }
    QColor mainThemeColour() const { return mMainThemeColour; }
    QColor peqZeroLineColour() const { return mPEQZeroLineColour; }
    QColor tftActiveColour() const { return mTFTActiveColour; }
    QColor blockingLayerColour() const { return mBlockingLayerColour; }
    QColor virtualSoundCheckColour() const { return mVirtualSoundCheckColour; }
    QColor panIndicatorColour() const { return mPanIndicatorColour; }
    QColor routingPostColour() const { return mRoutingPostColour; }
    QColor routingPreColour() const { return mRoutingPreColour; }
    cLEDColours ledColours() const { return mLEDColours; }
    double scaleFactor() const { return mScaleFactor; }
    /// Stores and announces a different factor; the same factor changes nothing.
    void setScaleFactor(double factor);
    QString productName() const { return mProductName; }
    double majorSpacing() const { return mMajorSpacing; }
    double minorSpacing() const { return mMinorSpacing; }
    double panelGap() const { return mPanelGap; }
    double maxRoutingBarWidth() const { return mMaxRoutingBarWidth; }
    cListItemColours listItem() const { return mListItem; }
    QColor copyColour() const { return mCopyColour; }
    QColor pasteColour() const { return mPasteColour; }
    QColor resetColour() const { return mResetColour; }
    QColor listenColour() const { return mListenColour; }
    cBankViewColours bankViewColours() const { return mBankViewColours; }
    QColor formBackgroundColour() const { return mFormBackgroundColour; }
    int ioCellSize() const { return mIOCellSize; }
    cAMMColours ammColours() const { return mAMMColours; }
    double editorScaleFactor() const { return mEditorScaleFactor; }
    cDynamicsColours dynamicsColours() const { return mDynamicsColours; }

signals:
    void scaleFactorChanged();

private:
    cGRGraphColours mGRGraphActive;
    cGRGraphColours mGRGraphBypassed;
    cPEQGraphColours mPEQGraphActive;
    cPEQGraphColours mPEQGraphBypassed;
    cGraphLineColours mGraphLine;
    cRotaryColours mRotaryColours;
    QColor mMainThemeColour;
    QColor mPEQZeroLineColour;
    QColor mTFTActiveColour;
    QColor mBlockingLayerColour;
    QColor mVirtualSoundCheckColour;
    QColor mPanIndicatorColour;
    QColor mRoutingPostColour;
    QColor mRoutingPreColour;
    cLEDColours mLEDColours;
    double mScaleFactor = 1.0;
    QString mProductName;
    double mMajorSpacing = 25.0;
    double mMinorSpacing = 8.0;
    double mPanelGap = 12.0;
    double mMaxRoutingBarWidth = 16.0;
    cListItemColours mListItem;
    QColor mCopyColour;
    QColor mPasteColour;
    QColor mResetColour;
    QColor mListenColour;
    cBankViewColours mBankViewColours;
    QColor mFormBackgroundColour;
    int mIOCellSize = kDefaultIOCellSize;
    cAMMColours mAMMColours;
    double mEditorScaleFactor = kDefaultEditorScaleFactor;
    cDynamicsColours mDynamicsColours;
};

/// The program's theme; null until start-up makes it and again after exit releases it.
extern cThemeColours* gThemeColours;
