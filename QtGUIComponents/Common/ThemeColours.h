/*
 * Carries the editor's visual theme from C++ to QML: colours, font sizes and geometry, which QML
 * reads by property name. The small gadget classes bundle related colours into values that are
 * filled once through a constructor and copied out by getters, and cThemeColours gathers them
 * beside single colours and sizes. Colours are constant for the life of the theme, while font
 * sizes and most geometry are computed from one scale factor on each read, and a single signal
 * tells QML to read them again. CreateInstance has to run before Instance or SingletonProvider can
 * give out the theme, and ReleaseInstance ends its life. The room, grid, crossover, strip and LCD
 * colours are static functions and need no instance.
 */
#pragma once

#include <QtCore/QMetaType>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>

// Forward declarations are enough because SingletonProvider takes both engines by pointer only, so
// this header pulls in no QtQml header.
class QQmlEngine;
class QJSEngine;

// The colour sets the theme hands to QML: value types whose fields QML reads by name.

/// The look of a gain-reduction graph's curve: line colour and width, fill gradient. A value type QML
/// reads through the theme; any thread.
class cGRGraphColours
{
    // Q_GADGET gives the class a static meta-object without making it a QObject, so it stays
    // copyable and can have properties and invokables but no signals. With no signal to announce a
    // change, the properties are CONSTANT. The macro leaves the access level private, hence the
    // explicit public section after the properties.
    Q_GADGET
    Q_PROPERTY(QColor mainLineColour READ mainLineColour CONSTANT)
    Q_PROPERTY(double mainLineWidth READ mainLineWidth CONSTANT)
    Q_PROPERTY(QColor fillColourTop READ fillColourTop CONSTANT)
    Q_PROPERTY(QColor fillColourBottom READ fillColourBottom CONSTANT)

public:
    // A public default constructor lets Qt's meta-type system make an empty value. That value
    // holds three invalid colours and a line width of 0.0, so it is a placeholder rather than a
    // usable look.
    cGRGraphColours() = default;
    // The only way to fill the fields: there are no setters, so a later change means assigning a
    // whole new object. The two fill colours share a type, and swapping top and bottom would
    // compile without complaint.
    cGRGraphColours(const QColor& mainLineColour, double mainLineWidth, const QColor& fillColourTop,
                    const QColor& fillColourBottom)
        : mMainLineColour(mainLineColour)
        , mMainLineWidth(mainLineWidth)
        , mFillColourTop(fillColourTop)
        , mFillColourBottom(fillColourBottom)
    {
    }

    // Returns a copy, so whoever reads the colour can alter theirs without touching the theme. The
    // getter's name must match the READ entry in its property, because the code moc generates
    // calls it by that name.
    QColor mainLineColour() const { return mMainLineColour; }
    // The one number among the colours. No scale factor is applied here, since this class knows
    // nothing of the theme's factor.
    double mainLineWidth() const { return mMainLineWidth; }
    QColor fillColourTop() const { return mFillColourTop; }
    QColor fillColourBottom() const { return mFillColourBottom; }

private:
    // The fields are initialised in this declaration order, whatever order the constructor's list
    // has. Keep the two alike when adding a field, or compilers may warn about reordering.
    QColor mMainLineColour;
    // Needs its own initialiser: QColor sets itself to an invalid colour, but a plain double would
    // be left indeterminate in a default-constructed object.
    double mMainLineWidth = 0.0;
    QColor mFillColourTop;
    QColor mFillColourBottom;
};

/// The colours of a parametric equaliser graph: the sum curve and one per band. A value type QML reads
/// through the theme; any thread.
class cPEQGraphColours
{
    // QML finds these properties by name at run time, so the C++ compiler does not notice a page
    // that still uses an old name after a rename. A new band colour needs five matching edits: the
    // property, a constructor parameter, its initialiser, the getter and the field.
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
    // Gives eight invalid colours until a filled object is assigned over this one.
    cPEQGraphColours() = default;
    // All eight parameters are QColor, so only their order tells them apart: overview first, then
    // the two filter bands, the side-chain low-pass, and the four bands from lf to hf. Two swapped
    // arguments would compile and simply show up as wrong colours on the graph.
    cPEQGraphColours(const QColor& overviewColour, const QColor& hpfBandColour, const QColor& lpfBandColour,
                     const QColor& sideChainLPFBandColour, const QColor& lfBandColour, const QColor& lmBandColour,
                     const QColor& hmBandColour, const QColor& hfBandColour)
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

    // The getters carry no logic and do not know whether a band is bypassed. The theme expresses
    // that by holding two objects of this class, peqGraphActive and peqGraphBypassed, and the
    // reader picks one.
    QColor overviewColour() const { return mOverviewColour; }
    QColor hpfBandColour() const { return mHpfBandColour; }
    QColor lpfBandColour() const { return mLpfBandColour; }
    QColor sideChainLPFBandColour() const { return mSideChainLPFBandColour; }
    QColor lfBandColour() const { return mLfBandColour; }
    QColor lmBandColour() const { return mLmBandColour; }
    QColor hmBandColour() const { return mHmBandColour; }
    QColor hfBandColour() const { return mHfBandColour; }

private:
    // Declared in the same order as the constructor's parameters, so the parameter list, the
    // initialiser list and the fields can be checked against each other line by line.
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
    // Same gadget pattern as the classes above: copied by value, and constant because there is no
    // signal to report a change.
    Q_GADGET
    Q_PROPERTY(QColor scaleMajor READ scaleMajor CONSTANT)
    Q_PROPERTY(QColor scaleMinor READ scaleMinor CONSTANT)

public:
    // Both colours are invalid in a default-constructed object.
    cGraphLineColours() = default;
    // The major colour comes first. As both parameters have the same type, the order is the only
    // guard against exchanging them.
    cGraphLineColours(const QColor& scaleMajor, const QColor& scaleMinor)
        : mScaleMajor(scaleMajor)
        , mScaleMinor(scaleMinor)
    {
    }

    // Returned by value like the other sets, so a caller holds a snapshot and not a link into the
    // theme.
    QColor scaleMajor() const { return mScaleMajor; }
    QColor scaleMinor() const { return mScaleMinor; }

private:
    // Written only by the constructor or by assigning a whole object, which keeps the major and
    // minor colours changing as a pair.
    QColor mScaleMajor;
    QColor mScaleMinor;
};

/// A rotary control's tick and arc. A value type QML reads through the theme; any thread.
class cRotaryColours
{
    // Only the two colours live here. A size for a rotary control would have to follow the scale
    // factor and so would belong among the scaled getters of cThemeColours.
    Q_GADGET
    Q_PROPERTY(QColor tickColour READ tickColour CONSTANT)
    Q_PROPERTY(QColor arcColour READ arcColour CONSTANT)

public:
    cRotaryColours() = default;
    // Tick first, then arc. Binding by const reference and copying into the fields means the
    // caller's colours need not outlive the call.
    cRotaryColours(const QColor& tickColour, const QColor& arcColour)
        : mTickColour(tickColour)
        , mArcColour(arcColour)
    {
    }

    // Plain reads with no fallback: if the object was default-constructed, the colour returned is
    // invalid, which QColor::isValid reveals.
    QColor tickColour() const { return mTickColour; }
    QColor arcColour() const { return mArcColour; }

private:
    QColor mTickColour;
    QColor mArcColour;
};

/// The colours an LED can show, off included. A value type QML reads through the theme; any thread.
class cLEDColours
{
    // Each colour is readable by its own property name, and forCode below gives a second way in
    // for callers that hold a number instead.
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
    // Leaves every colour invalid, so on such an object forCode returns an invalid colour whatever
    // code it is given.
    cLEDColours() = default;
    // The parameters run in the order of the LED codes, 0 for off up to 7 for white, the same
    // order forCode uses. Keeping them aligned makes a swapped pair easier to spot, since the
    // compiler cannot tell one QColor from another.
    cLEDColours(const QColor& off, const QColor& red, const QColor& green, const QColor& yellow, const QColor& blue,
                const QColor& magenta, const QColor& cyan, const QColor& white)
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

    // Off is a stored colour like the others and not transparency or an invalid value, so an unlit
    // LED is still painted in whatever colour the set was built with.
    QColor off() const { return mOff; }
    QColor red() const { return mRed; }
    QColor green() const { return mGreen; }
    QColor yellow() const { return mYellow; }
    QColor blue() const { return mBlue; }
    QColor magenta() const { return mMagenta; }
    QColor cyan() const { return mCyan; }
    QColor white() const { return mWhite; }
    /// The colour of an LED colour code (bit 0 red, bit 1 green, bit 2 blue); off above 7.
    Q_INVOKABLE QColor forCode(int code) const
    {
        // Each bit adds one primary, and the case picks the stored colour for the mix. Code 3 is
        // binary 011, red plus green, so yellow; code 5 is 101, red plus blue, so magenta; code 6
        // is 110, green plus blue, so cyan. The colours are looked up, not blended, so the theme's
        // yellow need not be the sum of its red and green.
        switch (code) {
        case 1: return mRed;
        case 2: return mGreen;
        case 3: return mYellow;
        case 4: return mBlue;
        case 5: return mMagenta;
        case 6: return mCyan;
        // All three bits set: 1 + 2 + 4 = 7, the highest code that has a colour of its own.
        case 7: return mWhite;
        // Takes code 0 and negative codes as well as those above 7. Higher bits are not masked
        // away: code 9, binary 1001, has the red bit set but still gives the off colour.
        default: return mOff;
        }
    }

private:
    // In code order from 0 to 7. forCode names the fields one by one and does not index them, so
    // their order in memory does not affect the lookup.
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
    // One property per state and no method that ranks them. When an item is in several states at
    // once, whoever draws it decides which colour wins.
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
    // Gives thirteen invalid colours; the object is meaningful only after a filled one has been
    // assigned to it.
    cListItemColours() = default;
    // Thirteen parameters of one type, so a call is checked by position alone. The borders are not
    // grouped: the default and selected borders come first, while the inactive border sits next to
    // last, before the recall progress colour.
    cListItemColours(const QColor& defaultBorderColour, const QColor& selectedBorderColour,
                     const QColor& selectedSpecialNextColour, const QColor& selectedSpecialColour,
                     const QColor& selectedNextColour, const QColor& selectedColour, const QColor& nextColour,
                     const QColor& holdColour, const QColor& inactiveColour, const QColor& overwriteColour,
                     const QColor& unselectedColour, const QColor& inactiveBorderColour,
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

    // A border getter, to be paired by the caller with one of the fill getters below; nothing here
    // ties a given border to a given fill.
    QColor defaultBorderColour() const { return mDefaultBorderColour; }
    QColor selectedBorderColour() const { return mSelectedBorderColour; }
    // Separate colours exist for the selected states with and without next, and with and without
    // special. The combinations are stored ready-made instead of being mixed from simpler colours
    // when read.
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
    // Same order as the constructor's parameters. With this many fields of one type, a new state
    // is best added at the same position in the properties, parameters, initialisers, getters and
    // fields.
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
    // Follows the same read-only gadget pattern. The strips' sizes are not here but among the
    // strip getters of cThemeColours, because they change with the scale factor and these colours
    // do not.
    Q_GADGET
    Q_PROPERTY(QColor masterSectionBackground READ masterSectionBackground CONSTANT)
    Q_PROPERTY(QColor stripBackground READ stripBackground CONSTANT)
    Q_PROPERTY(QColor selectedStripBackground READ selectedStripBackground CONSTANT)
    Q_PROPERTY(QColor stripBorder READ stripBorder CONSTANT)
    Q_PROPERTY(QColor geqFaderFlip READ geqFaderFlip CONSTANT)

public:
    // Leaves all five colours invalid.
    cBankViewColours() = default;
    // The plain and the selected strip background stand next to each other in the list, and
    // exchanging them would compile and show up only on screen.
    cBankViewColours(const QColor& masterSectionBackground, const QColor& stripBackground,
                     const QColor& selectedStripBackground, const QColor& stripBorder, const QColor& geqFaderFlip)
        : mMasterSectionBackground(masterSectionBackground)
        , mStripBackground(stripBackground)
        , mSelectedStripBackground(selectedStripBackground)
        , mStripBorder(stripBorder)
        , mGeqFaderFlip(geqFaderFlip)
    {
    }

    // Copies out, as the getters of the other sets do, so reading needs no lock as long as nobody
    // assigns over the object at the same time.
    QColor masterSectionBackground() const { return mMasterSectionBackground; }
    QColor stripBackground() const { return mStripBackground; }
    QColor selectedStripBackground() const { return mSelectedStripBackground; }
    QColor stripBorder() const { return mStripBorder; }
    QColor geqFaderFlip() const { return mGeqFaderFlip; }

private:
    // The selected background is a full replacement for the plain one and not a tint laid over it,
    // so changing one leaves the other as it is.
    QColor mMasterSectionBackground;
    QColor mStripBackground;
    QColor mSelectedStripBackground;
    QColor mStripBorder;
    QColor mGeqFaderFlip;
};

/// The automatic mic mixer's four channel colours. A value type QML reads through the theme; any thread.
class cAMMColours
{
    // The names count from 1 to 4, so code that holds an index from 0 has to add one when choosing
    // a property: index 0 is amm1 and index 3 is amm4.
    Q_GADGET
    Q_PROPERTY(QColor amm1 READ amm1 CONSTANT)
    Q_PROPERTY(QColor amm2 READ amm2 CONSTANT)
    Q_PROPERTY(QColor amm3 READ amm3 CONSTANT)
    Q_PROPERTY(QColor amm4 READ amm4 CONSTANT)

public:
    cAMMColours() = default;
    // Four colours in number order. There is no array or count behind them, so a fifth would need
    // a new property, parameter, getter and field.
    cAMMColours(const QColor& amm1, const QColor& amm2, const QColor& amm3, const QColor& amm4)
        : mAmm1(amm1)
        , mAmm2(amm2)
        , mAmm3(amm3)
        , mAmm4(amm4)
    {
    }

    // There is no lookup by number as cLEDColours has in forCode; a caller picks the getter, or
    // the property in QML, by name.
    QColor amm1() const { return mAmm1; }
    QColor amm2() const { return mAmm2; }
    QColor amm3() const { return mAmm3; }
    QColor amm4() const { return mAmm4; }

private:
    // Separate fields, so a number out of range cannot arise here; any choice by number happens in
    // the reader, which must bring its own bounds check.
    QColor mAmm1;
    QColor mAmm2;
    QColor mAmm3;
    QColor mAmm4;
};

/// The dynamics pages' graphs, meters and gain-reduction history. A value type QML reads through
/// the theme; any thread.
class cDynamicsColours
{
    // This set has its own meter background and meter level, apart from the theme's
    // meterBackgroundColour and meterLevelColour. Changing one of the two places does not change
    // the other.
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
    // Leaves all ten colours invalid, as in the other sets.
    cDynamicsColours() = default;
    // Ten QColor parameters told apart by position only. The four meter colours stand together in
    // the order background, border, level, reduction.
    cDynamicsColours(const QColor& graphBackground, const QColor& handle, const QColor& meterBackground,
                     const QColor& meterBorder, const QColor& meterLevel, const QColor& meterReduction,
                     const QColor& greyed, const QColor& historyFill, const QColor& scaleText,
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

    // Returns the stored colour with no opacity applied. The opacities for drawing a dynamics
    // curve are separate numbers in cThemeColours, mDynamicsFillOpacity and mDynamicsCurveOpacity.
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
    // No field has an initialiser of its own, which is fine for QColor: its default constructor
    // makes a defined, invalid colour.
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

// These declarations let QVariant and the property system carry the nine sets. The macro must
// stand outside any namespace or class and after the full definition of its type. They come before
// cThemeColours, whose properties use these types, so that the declaration is seen before anything
// needs it. A new set would get its line here too.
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
    // The pages' own look, after the sets above: colours by role, and font sizes (pixels, or
    // points for the graphs' scales) that follow the scale factor.
    Q_PROPERTY(QColor textColour MEMBER mTextColour CONSTANT)
    Q_PROPERTY(QColor backgroundColour MEMBER mBackgroundColour CONSTANT)
    Q_PROPERTY(QColor dimTextColour MEMBER mDimTextColour CONSTANT)
    Q_PROPERTY(QColor disabledTextColour MEMBER mDisabledTextColour CONSTANT)
    Q_PROPERTY(QColor disabledTabTextColour MEMBER mDisabledTabTextColour CONSTANT)
    Q_PROPERTY(QColor overlayColour MEMBER mOverlayColour CONSTANT)
    Q_PROPERTY(QColor errorTextColour MEMBER mErrorTextColour CONSTANT)
    Q_PROPERTY(QColor logoBarColour MEMBER mLogoBarColour CONSTANT)
    Q_PROPERTY(QColor windowTopColour MEMBER mWindowTopColour CONSTANT)
    Q_PROPERTY(QColor windowBottomColour MEMBER mWindowBottomColour CONSTANT)
    Q_PROPERTY(QColor meterBackgroundColour MEMBER mMeterBackgroundColour CONSTANT)
    Q_PROPERTY(QColor meterLevelColour MEMBER mMeterLevelColour CONSTANT)
    Q_PROPERTY(QColor unitOnlineBorderColour MEMBER mUnitOnlineBorderColour CONSTANT)
    Q_PROPERTY(QColor unitOfflineBorderColour MEMBER mUnitOfflineBorderColour CONSTANT)
    Q_PROPERTY(QColor listBackgroundColour MEMBER mListBackgroundColour CONSTANT)
    Q_PROPERTY(QColor listBorderColour MEMBER mListBorderColour CONSTANT)
    Q_PROPERTY(QColor eventLogHighlightColour MEMBER mEventLogHighlightColour CONSTANT)
    Q_PROPERTY(QColor eventLogTextColour MEMBER mEventLogTextColour CONSTANT)
    Q_PROPERTY(QColor eventLogMessageColour MEMBER mEventLogMessageColour CONSTANT)
    Q_PROPERTY(QColor eventLogOldColour MEMBER mEventLogOldColour CONSTANT)
    Q_PROPERTY(QColor eventLogTimeColour MEMBER mEventLogTimeColour CONSTANT)
    Q_PROPERTY(QColor eventLogErrorColour MEMBER mEventLogErrorColour CONSTANT)
    Q_PROPERTY(QColor eventLogNotificationColour MEMBER mEventLogNotificationColour CONSTANT)
    Q_PROPERTY(QColor gridCellColour MEMBER mGridCellColour CONSTANT)
    Q_PROPERTY(QColor gridCellSelectedColour MEMBER mGridCellSelectedColour CONSTANT)
    Q_PROPERTY(QColor gridCellHighlightedColour MEMBER mGridCellHighlightedColour CONSTANT)
    Q_PROPERTY(QColor gridCellBorderColour MEMBER mGridCellBorderColour CONSTANT)
    Q_PROPERTY(QColor gridDimmedTextColour MEMBER mGridDimmedTextColour CONSTANT)
    Q_PROPERTY(QColor gridCaptionColour MEMBER mGridCaptionColour CONSTANT)
    Q_PROPERTY(QColor panelColour MEMBER mPanelColour CONSTANT)
    Q_PROPERTY(QColor panelBorderColour MEMBER mPanelBorderColour CONSTANT)
    Q_PROPERTY(QColor panelBackgroundColour MEMBER mPanelBackgroundColour CONSTANT)
    Q_PROPERTY(QColor panelHighlightColour MEMBER mPanelHighlightColour CONSTANT)
    Q_PROPERTY(QColor panelLabelColour MEMBER mPanelLabelColour CONSTANT)
    Q_PROPERTY(QColor peqGreyedLineColour MEMBER mPeqGreyedLineColour CONSTANT)
    Q_PROPERTY(QColor peqGreyedFillColour MEMBER mPeqGreyedFillColour CONSTANT)
    Q_PROPERTY(QColor storePresetColour MEMBER mStorePresetColour CONSTANT)
    Q_PROPERTY(QColor deletePresetColour MEMBER mDeletePresetColour CONSTANT)
    Q_PROPERTY(QColor recallPresetColour MEMBER mRecallPresetColour CONSTANT)
    Q_PROPERTY(QColor diskUsedColour MEMBER mDiskUsedColour CONSTANT)
    // The GEQ graph: its level lines, response curve and analyser bars; the crossover graph's
    // lines while the crossover is bypassed.
    Q_PROPERTY(QColor geqZeroLineColour MEMBER mGeqZeroLineColour CONSTANT)
    Q_PROPERTY(QColor geqLevelLineColour MEMBER mGeqLevelLineColour CONSTANT)
    Q_PROPERTY(QColor geqCurveColour MEMBER mGeqCurveColour CONSTANT)
    Q_PROPERTY(QColor geqCurveBypassedColour MEMBER mGeqCurveBypassedColour CONSTANT)
    Q_PROPERTY(QColor rtaBarColour MEMBER mRtaBarColour CONSTANT)
    Q_PROPERTY(QColor rtaPeakBarColour MEMBER mRtaPeakBarColour CONSTANT)
    Q_PROPERTY(QColor xoverBypassedLineColour MEMBER mXoverBypassedLineColour CONSTANT)
    Q_PROPERTY(int fontSizeTiny READ fontSizeTiny NOTIFY scaleFactorChanged)
    Q_PROPERTY(int fontSizeSmall READ fontSizeSmall NOTIFY scaleFactorChanged)
    Q_PROPERTY(int fontSizeNormal READ fontSizeNormal NOTIFY scaleFactorChanged)
    Q_PROPERTY(int fontSizeMedium READ fontSizeMedium NOTIFY scaleFactorChanged)
    Q_PROPERTY(int fontSizeEmphasis READ fontSizeEmphasis NOTIFY scaleFactorChanged)
    Q_PROPERTY(int fontSizeLarge READ fontSizeLarge NOTIFY scaleFactorChanged)
    Q_PROPERTY(int fontSizeTitle READ fontSizeTitle NOTIFY scaleFactorChanged)
    Q_PROPERTY(int fontSizeHeading READ fontSizeHeading NOTIFY scaleFactorChanged)
    Q_PROPERTY(int fontSizeSplash READ fontSizeSplash NOTIFY scaleFactorChanged)
    Q_PROPERTY(double graphFontPointSize READ graphFontPointSize NOTIFY scaleFactorChanged)
    // The pages' geometry by role (pixels at scale 1), following the scale factor like the fonts.
    Q_PROPERTY(int spacingTiny READ spacingTiny NOTIFY scaleFactorChanged)
    Q_PROPERTY(int marginSmall READ marginSmall NOTIFY scaleFactorChanged)
    Q_PROPERTY(int spacingSmall READ spacingSmall NOTIFY scaleFactorChanged)
    Q_PROPERTY(int spacingNormal READ spacingNormal NOTIFY scaleFactorChanged)
    Q_PROPERTY(int spacingMedium READ spacingMedium NOTIFY scaleFactorChanged)
    Q_PROPERTY(int spacingLarge READ spacingLarge NOTIFY scaleFactorChanged)
    Q_PROPERTY(int marginLarge READ marginLarge NOTIFY scaleFactorChanged)
    Q_PROPERTY(int spacingWide READ spacingWide NOTIFY scaleFactorChanged)
    Q_PROPERTY(int radiusSmall READ radiusSmall NOTIFY scaleFactorChanged)
    Q_PROPERTY(int radiusNormal READ radiusNormal NOTIFY scaleFactorChanged)
    Q_PROPERTY(int radiusLarge READ radiusLarge NOTIFY scaleFactorChanged)
    Q_PROPERTY(int buttonWidth READ buttonWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int buttonHeight READ buttonHeight NOTIFY scaleFactorChanged)
    Q_PROPERTY(int rowHeight READ rowHeight NOTIFY scaleFactorChanged)
    Q_PROPERTY(int fieldWidth READ fieldWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int wideFieldWidth READ wideFieldWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int windowWidth READ windowWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int windowHeight READ windowHeight NOTIFY scaleFactorChanged)
    Q_PROPERTY(int messageDialogWidth READ messageDialogWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int stripWidth READ stripWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int stripButtonWidth READ stripButtonWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int stripButtonHeight READ stripButtonHeight NOTIFY scaleFactorChanged)
    Q_PROPERTY(int stripLabelHeight READ stripLabelHeight NOTIFY scaleFactorChanged)
    Q_PROPERTY(int stripLedWidth READ stripLedWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int stripGraphHeight READ stripGraphHeight NOTIFY scaleFactorChanged)
    Q_PROPERTY(int stripMeterWidth READ stripMeterWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int stripMeterMinimumHeight READ stripMeterMinimumHeight NOTIFY scaleFactorChanged)
    Q_PROPERTY(int logoBarHeight READ logoBarHeight NOTIFY scaleFactorChanged)
    Q_PROPERTY(int logoWidth READ logoWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int logoBarStatusWidth READ logoBarStatusWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int logoBarIconSize READ logoBarIconSize NOTIFY scaleFactorChanged)
    Q_PROPERTY(int logoBarButtonSize READ logoBarButtonSize NOTIFY scaleFactorChanged)
    Q_PROPERTY(int busyAnimationSize READ busyAnimationSize NOTIFY scaleFactorChanged)
    Q_PROPERTY(int logRowHeight READ logRowHeight NOTIFY scaleFactorChanged)
    Q_PROPERTY(int logOriginWidth READ logOriginWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int logTimeWidth READ logTimeWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int peqHandleSize READ peqHandleSize NOTIFY scaleFactorChanged)
    Q_PROPERTY(int peqGraphWidth READ peqGraphWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int peqGraphHeight READ peqGraphHeight NOTIFY scaleFactorChanged)
    Q_PROPERTY(int channelsPageWidth READ channelsPageWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int channelsPageHeight READ channelsPageHeight NOTIFY scaleFactorChanged)
    Q_PROPERTY(int stereoPairsDialogWidth READ stereoPairsDialogWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int stereoPairsDialogHeight READ stereoPairsDialogHeight NOTIFY scaleFactorChanged)
    Q_PROPERTY(int aboutWidth READ aboutWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int aboutHeight READ aboutHeight NOTIFY scaleFactorChanged)
    Q_PROPERTY(int splashWidth READ splashWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int splashHeight READ splashHeight NOTIFY scaleFactorChanged)
    Q_PROPERTY(int timeSyncDialogHeight READ timeSyncDialogHeight NOTIFY scaleFactorChanged)
    Q_PROPERTY(int unitTileWidth READ unitTileWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int unitTileHeight READ unitTileHeight NOTIFY scaleFactorChanged)
    Q_PROPERTY(int unitConnectDialogWidth READ unitConnectDialogWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int unitConnectDialogHeight READ unitConnectDialogHeight NOTIFY scaleFactorChanged)
    Q_PROPERTY(int unitTimePageWidth READ unitTimePageWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int unitTimePageHeight READ unitTimePageHeight NOTIFY scaleFactorChanged)
    Q_PROPERTY(int profilesPageWidth READ profilesPageWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int profilesPageHeight READ profilesPageHeight NOTIFY scaleFactorChanged)
    Q_PROPERTY(int profileListWidth READ profileListWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int profileDialogWidth READ profileDialogWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int profileDetailsHeight READ profileDetailsHeight NOTIFY scaleFactorChanged)
    Q_PROPERTY(int profileCommentHeight READ profileCommentHeight NOTIFY scaleFactorChanged)
    Q_PROPERTY(int zonesDialogWidth READ zonesDialogWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int zonesDialogHeight READ zonesDialogHeight NOTIFY scaleFactorChanged)
    Q_PROPERTY(int zoneCellWidth READ zoneCellWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int zoneCellHeight READ zoneCellHeight NOTIFY scaleFactorChanged)
    Q_PROPERTY(int zoneLabelWidth READ zoneLabelWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int configButtonWidth READ configButtonWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int configButtonHeight READ configButtonHeight NOTIFY scaleFactorChanged)
    Q_PROPERTY(int configButtonSpacing READ configButtonSpacing NOTIFY scaleFactorChanged)
    Q_PROPERTY(int configHeadingFontSize READ configHeadingFontSize NOTIFY scaleFactorChanged)
    Q_PROPERTY(int audioSyncDialogWidth READ audioSyncDialogWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int audioSyncDialogHeight READ audioSyncDialogHeight NOTIFY scaleFactorChanged)
    Q_PROPERTY(int audioSyncIconSize READ audioSyncIconSize NOTIFY scaleFactorChanged)
    Q_PROPERTY(int unitTimeDialogWidth READ unitTimeDialogWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int unitTimeDialogHeight READ unitTimeDialogHeight NOTIFY scaleFactorChanged)
    Q_PROPERTY(int networkDialogWidth READ networkDialogWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int networkDialogHeight READ networkDialogHeight NOTIFY scaleFactorChanged)
    Q_PROPERTY(int signalGeneratorDialogWidth READ signalGeneratorDialogWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int signalGeneratorDialogHeight READ signalGeneratorDialogHeight NOTIFY scaleFactorChanged)
    Q_PROPERTY(int chromaticMeterDialogWidth READ chromaticMeterDialogWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int chromaticMeterDialogHeight READ chromaticMeterDialogHeight NOTIFY scaleFactorChanged)
    Q_PROPERTY(int emailDialogWidth READ emailDialogWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int emailDialogHeight READ emailDialogHeight NOTIFY scaleFactorChanged)
    Q_PROPERTY(int scheduledEventDialogWidth READ scheduledEventDialogWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int scheduledEventDialogHeight READ scheduledEventDialogHeight NOTIFY scaleFactorChanged)
    Q_PROPERTY(int dynamicsGraphSize READ dynamicsGraphSize NOTIFY scaleFactorChanged)
    Q_PROPERTY(int dynamicsMeterWidth READ dynamicsMeterWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int dynamicsMeterHeight READ dynamicsMeterHeight NOTIFY scaleFactorChanged)
    Q_PROPERTY(int dynamicsHistoryWidth READ dynamicsHistoryWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int dynamicsHistoryHeight READ dynamicsHistoryHeight NOTIFY scaleFactorChanged)
    Q_PROPERTY(int sideChainSourceWidth READ sideChainSourceWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int sideChainGraphWidth READ sideChainGraphWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int sideChainGraphHeight READ sideChainGraphHeight NOTIFY scaleFactorChanged)
    Q_PROPERTY(int presetRowHeight READ presetRowHeight NOTIFY scaleFactorChanged)
    Q_PROPERTY(int presetIconSize READ presetIconSize NOTIFY scaleFactorChanged)
    Q_PROPERTY(int presetListWidth READ presetListWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int libraryDialogWidth READ libraryDialogWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int libraryDialogHeight READ libraryDialogHeight NOTIFY scaleFactorChanged)
    Q_PROPERTY(int presetDescriptionHeight READ presetDescriptionHeight NOTIFY scaleFactorChanged)
    Q_PROPERTY(int manageButtonWidth READ manageButtonWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int trackListWidth READ trackListWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int diskBarHeight READ diskBarHeight NOTIFY scaleFactorChanged)
    // The Presets screen's dialogs and the crossfade tab's crosspoint cells.
    Q_PROPERTY(int presetStringsDialogWidth READ presetStringsDialogWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int presetStringsDialogHeight READ presetStringsDialogHeight NOTIFY scaleFactorChanged)
    Q_PROPERTY(int trackPlaybackDialogSize READ trackPlaybackDialogSize NOTIFY scaleFactorChanged)
    Q_PROPERTY(int crossfadeCellWidth READ crossfadeCellWidth NOTIFY scaleFactorChanged)
    // The tab bars' and buttons' own font sizes; the main window's least size, the gradient's held
    // band under its tab bar and where a second window opens from it.
    Q_PROPERTY(int fontSizeMainTab READ fontSizeMainTab NOTIFY scaleFactorChanged)
    Q_PROPERTY(int fontSizeTab READ fontSizeTab NOTIFY scaleFactorChanged)
    Q_PROPERTY(int fontSizeButton READ fontSizeButton NOTIFY scaleFactorChanged)
    Q_PROPERTY(int fontSizeLogoBarButton READ fontSizeLogoBarButton NOTIFY scaleFactorChanged)
    Q_PROPERTY(int fontSizeFit READ fontSizeFit NOTIFY scaleFactorChanged)
    Q_PROPERTY(int windowMinimumWidth READ windowMinimumWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int windowMinimumHeight READ windowMinimumHeight NOTIFY scaleFactorChanged)
    Q_PROPERTY(int windowHoldHeight READ windowHoldHeight NOTIFY scaleFactorChanged)
    Q_PROPERTY(int childWindowOffset READ childWindowOffset NOTIFY scaleFactorChanged)
    Q_PROPERTY(int tabHighlightMargin READ tabHighlightMargin NOTIFY scaleFactorChanged)
    // The safes-filter screens: their cells, tree marks and headers.
    Q_PROPERTY(int safesCellSize READ safesCellSize NOTIFY scaleFactorChanged)
    Q_PROPERTY(int safesClickDistance READ safesClickDistance NOTIFY scaleFactorChanged)
    Q_PROPERTY(int safesIndent READ safesIndent NOTIFY scaleFactorChanged)
    Q_PROPERTY(int safesMarkSize READ safesMarkSize NOTIFY scaleFactorChanged)
    Q_PROPERTY(int safesMarkGap READ safesMarkGap NOTIFY scaleFactorChanged)
    Q_PROPERTY(int safesLabelGap READ safesLabelGap NOTIFY scaleFactorChanged)
    Q_PROPERTY(int safesZeroButtonSize READ safesZeroButtonSize NOTIFY scaleFactorChanged)
    Q_PROPERTY(int safesRowHeaderWidth READ safesRowHeaderWidth NOTIFY scaleFactorChanged)
    Q_PROPERTY(int safesColumnHeaderHeight READ safesColumnHeaderHeight NOTIFY scaleFactorChanged)
    Q_PROPERTY(int safesColumnMinimumWidth READ safesColumnMinimumWidth NOTIFY scaleFactorChanged)
    // How opaque a graph draws a colour it is given: the dynamics curve's fill and line, a PEQ
    // band's fill at its edges and its middle.
    Q_PROPERTY(double dynamicsFillOpacity MEMBER mDynamicsFillOpacity CONSTANT)
    Q_PROPERTY(double dynamicsCurveOpacity MEMBER mDynamicsCurveOpacity CONSTANT)
    Q_PROPERTY(double peqBandEdgeOpacity MEMBER mPeqBandEdgeOpacity CONSTANT)
    Q_PROPERTY(double peqBandMiddleOpacity MEMBER mPeqBandMiddleOpacity CONSTANT)
    // How every button's and tab's caption is cased (a Font.Capitalization): as its text is written,
    // where the controls' style would otherwise capitalise stock buttons and tabs.
    Q_PROPERTY(int captionCapitalization READ captionCapitalization CONSTANT)
    // How long the pointer rests on a control before its hint shows, in milliseconds.
    Q_PROPERTY(int toolTipDelay READ toolTipDelay CONSTANT)

public:
    /// Nothing reads the I/O cell size or the editor scale factor yet; these keep them defined.
    static constexpr int kDefaultIOCellSize = 32;
    // A double, kept apart from the factor that setScaleFactor changes: the two have separate
    // fields and separate properties, and only scaleFactor has a notify signal.
    static constexpr double kDefaultEditorScaleFactor = 1.0;

    // Public and explicit: a QObject pointer does not turn into a theme silently. Several members
    // below, such as the colour sets and the main theme colour, have no initialiser in this class,
    // so they begin invalid unless the constructor sets them. CreateInstance is the way to get the
    // shared object; constructing another here would give a separate theme with its own scale
    // factor.
    explicit cThemeColours(QObject* parent = nullptr);
    // Virtual through QObject, so the deferred deletion that ends the instance's life, which works
    // on a QObject pointer, still runs this destructor and frees the members.
    ~cThemeColours() override;

    /// The program's instance; null, with a report, before start-up has made it.
    static cThemeColours* Instance();
    /// The provider of the QML singleton "Theme": the program's instance, never a new one.
    static QObject* SingletonProvider(QQmlEngine* engine, QJSEngine* scriptEngine);
    /// Start-up: makes the program's instance once; later calls return the one there is.
    static cThemeColours* CreateInstance();
    /// Exit: hands the instance to deferred deletion and clears it.
    static void ReleaseInstance();

    // Hands QML a copy of the whole set. The property is CONSTANT, so a binding reads it once and
    // would not notice a set that was replaced afterwards; these fields should be settled before
    // QML first reads the theme.
    cGRGraphColours grGraphActive() const { return mGRGraphActive; }
    // A complete second set and not a dimmed form of the active one, so a change to the active
    // look has to be repeated here if it should show while bypassed.
    cGRGraphColours grGraphBypassed() const { return mGRGraphBypassed; }
    cPEQGraphColours peqGraphActive() const { return mPEQGraphActive; }
    cPEQGraphColours peqGraphBypassed() const { return mPEQGraphBypassed; }
    cGraphLineColours graphLine() const { return mGraphLine; }
    cRotaryColours rotaryColours() const { return mRotaryColours; }
    // The single colours are returned the same way as the sets. They are not derived from one
    // another: changing the main colour leaves the rest as they are.
    QColor mainThemeColour() const { return mMainThemeColour; }
    QColor peqZeroLineColour() const { return mPEQZeroLineColour; }
    QColor tftActiveColour() const { return mTFTActiveColour; }
    QColor blockingLayerColour() const { return mBlockingLayerColour; }
    QColor virtualSoundCheckColour() const { return mVirtualSoundCheckColour; }
    QColor panIndicatorColour() const { return mPanIndicatorColour; }
    // The post and pre routing colours are two independent values; the reader chooses between them
    // by the state of the route.
    QColor routingPostColour() const { return mRoutingPostColour; }
    QColor routingPreColour() const { return mRoutingPreColour; }
    // Reading this property in QML gives a copy of the set, and forCode can be called on that copy
    // directly, for example with code 2 for green.
    cLEDColours ledColours() const { return mLEDColours; }
    // The raw multiplier, 1.0 meaning sizes as written below. Pages that use the scaled getters
    // must not multiply by it again, or a base of 40 at factor 1.5 would become 90 instead of 60.
    double scaleFactor() const { return mScaleFactor; }
    /// Stores and announces a different factor; the same factor changes nothing.
    void setScaleFactor(double factor);
    QString productName() const { return mProductName; }
    // This getter and the three after it return stored numbers with no scale factor applied, and
    // their properties are CONSTANT. The integer spacings further down do scale: at factor 1.5
    // spacingWide goes from 24 to 36 while this stays put.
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
    // Also unscaled and constant, although it is a size in a class whose other integer sizes
    // mostly follow the factor.
    int ioCellSize() const { return mIOCellSize; }
    cAMMColours ammColours() const { return mAMMColours; }
    // Not the value ScaledPixels multiplies by; that is scaleFactor. Changing the scale factor
    // leaves this one untouched.
    double editorScaleFactor() const { return mEditorScaleFactor; }
    cDynamicsColours dynamicsColours() const { return mDynamicsColours; }
    // Each scaled getter multiplies its base by the current factor when called, rounds to the
    // nearest whole number and never returns less than 1. Base 10 gives 15 at factor 1.5, and at
    // 0.75 the 7.5 rounds up to 8. Nothing is cached, so a changed factor takes effect at the next
    // read. The literal is the size at factor 1.
    int fontSizeTiny() const { return ScaledPixels(10); }
    // One step above tiny, but rounding can close the gap: at factor 0.5 tiny is 5 while this is
    // 5.5, which becomes 6, and at 0.4 both come out as 4.
    int fontSizeSmall() const { return ScaledPixels(11); }
    int fontSizeNormal() const { return ScaledPixels(12); }
    int fontSizeMedium() const { return ScaledPixels(14); }
    // Neighbouring steps can meet at small factors. At 0.5 this is 7.5, rounded to 8, the same as
    // fontSizeLarge, so a layout should not rely on two steps staying different.
    int fontSizeEmphasis() const { return ScaledPixels(15); }
    int fontSizeLarge() const { return ScaledPixels(16); }
    int fontSizeTitle() const { return ScaledPixels(18); }
    int fontSizeHeading() const { return ScaledPixels(24); }
    // The largest font base. At factor 2 it reaches 100 pixels, in a splash window that grows to
    // 1000 by 600 at the same time.
    int fontSizeSplash() const { return ScaledPixels(50); }
    // Points, not pixels, and kept as a double: at factor 1.25 the result is 12.5, where
    // ScaledPixels would give 13. It belongs in a font's point size; putting it in a pixel size
    // would mix the units.
    double graphFontPointSize() const { return ScaledPoints(10); }
    // For small bases the lower limit of 1 matters: at factor 0.1 this is 0.3, which rounds to 0
    // and is lifted to 1, so a gap never quite closes.
    int spacingTiny() const { return ScaledPixels(3); }
    // The names follow roles and not a strict scale: this margin lies between spacingTiny at 3 and
    // spacingSmall at 6. A new value is best placed by its number as well as by its name.
    int marginSmall() const { return ScaledPixels(4); }
    int spacingSmall() const { return ScaledPixels(6); }
    int spacingNormal() const { return ScaledPixels(8); }
    int spacingMedium() const { return ScaledPixels(10); }
    int spacingLarge() const { return ScaledPixels(12); }
    int marginLarge() const { return ScaledPixels(16); }
    int spacingWide() const { return ScaledPixels(24); }
    // Has the same base as spacingTiny but its own getter, so rounding of corners can be changed
    // without moving the layout.
    int radiusSmall() const { return ScaledPixels(3); }
    int radiusNormal() const { return ScaledPixels(4); }
    int radiusLarge() const { return ScaledPixels(6); }
    // Width and height are rounded separately. For 120 by 40 at factor 1.25 both come out whole,
    // 150 by 50, but with other bases the proportions can shift by a fraction of a pixel.
    int buttonWidth() const { return ScaledPixels(120); }
    int buttonHeight() const { return ScaledPixels(40); }
    int rowHeight() const { return ScaledPixels(30); }
    // At factor 1 the wide field below is 20 pixels wider than this one. The difference scales
    // too: at 1.5 they are 300 and 330.
    int fieldWidth() const { return ScaledPixels(200); }
    int wideFieldWidth() const { return ScaledPixels(220); }
    // Equal to windowMinimumWidth at any factor because both use base 1024, so a window of this
    // width cannot be narrowed. If one base changes, keep this at or above the minimum.
    int windowWidth() const { return ScaledPixels(1024); }
    // The minimum height uses base 750, so a window of this height can be shortened by 18 pixels
    // at factor 1.
    int windowHeight() const { return ScaledPixels(768); }
    int messageDialogWidth() const { return ScaledPixels(420); }
    // Parts rounded on their own need not add up to a rounded whole. At factor 1.25 a strip is 145
    // wide and a strip button is 62.5, rounded to 63, so two buttons take 126 and not 125. Leave
    // some slack when changing the strip's numbers.
    int stripWidth() const { return ScaledPixels(116); }
    int stripButtonWidth() const { return ScaledPixels(50); }
    int stripButtonHeight() const { return ScaledPixels(30); }
    int stripLabelHeight() const { return ScaledPixels(22); }
    // Narrow items show rounding most: 6 at factor 1.25 is 7.5 and becomes 8, a third wider
    // instead of a quarter.
    int stripLedWidth() const { return ScaledPixels(6); }
    int stripGraphHeight() const { return ScaledPixels(40); }
    int stripMeterWidth() const { return ScaledPixels(8); }
    // A lower bound for the meter, not its height; it scales like the rest, so at factor 1.5 the
    // meter asks for at least 120 pixels.
    int stripMeterMinimumHeight() const { return ScaledPixels(80); }
    // The bar has to stay taller than the 28 of its buttons and the 22 of its icons. At factor 1 a
    // button leaves 7 pixels over, at 1.25 the sizes are 44 and 35, leaving 9.
    int logoBarHeight() const { return ScaledPixels(35); }
    int logoWidth() const { return ScaledPixels(92); }
    // A fixed share of the bar, scaled like the fonts, so the room for a status text grows along
    // with the letters in it.
    int logoBarStatusWidth() const { return ScaledPixels(200); }
    int logoBarIconSize() const { return ScaledPixels(22); }
    int logoBarButtonSize() const { return ScaledPixels(28); }
    int busyAnimationSize() const { return ScaledPixels(100); }
    int logRowHeight() const { return ScaledPixels(20); }
    // The event log's columns have scaled widths of their own and do not measure their text. If
    // the log's font base is raised, check that this width and the time column's 96 still hold
    // their longest entry.
    int logOriginWidth() const { return ScaledPixels(52); }
    int logTimeWidth() const { return ScaledPixels(96); }
    // The handle grows with the graph, as both use the same factor, so it covers about the same
    // part of the curve at any scale.
    int peqHandleSize() const { return ScaledPixels(14); }
    // Nearly twice the height of 325. Both are rounded on their own: at factor 1.25 they are 811
    // and 406. Changing only one base would stretch the graph.
    int peqGraphWidth() const { return ScaledPixels(649); }
    int peqGraphHeight() const { return ScaledPixels(325); }
    // From here on come the sizes of whole pages and dialogs. They scale with no upper limit and
    // take no account of the screen: 800 by 620 becomes 1600 by 1240 at factor 2.
    int channelsPageWidth() const { return ScaledPixels(800); }
    int channelsPageHeight() const { return ScaledPixels(620); }
    // The widest of the dialog bases here, yet still below the window's minimum width of 1024 at
    // the same factor.
    int stereoPairsDialogWidth() const { return ScaledPixels(860); }
    int stereoPairsDialogHeight() const { return ScaledPixels(440); }
    int aboutWidth() const { return ScaledPixels(500); }
    int aboutHeight() const { return ScaledPixels(400); }
    int splashWidth() const { return ScaledPixels(500); }
    int splashHeight() const { return ScaledPixels(300); }
    int timeSyncDialogHeight() const { return ScaledPixels(250); }
    // A unit's tile keeps its size whatever the name on it, so a long name has to be shortened or
    // shrunk by whoever draws it.
    int unitTileWidth() const { return ScaledPixels(150); }
    int unitTileHeight() const { return ScaledPixels(40); }
    int unitConnectDialogWidth() const { return ScaledPixels(450); }
    int unitConnectDialogHeight() const { return ScaledPixels(350); }
    int unitTimePageWidth() const { return ScaledPixels(520); }
    int unitTimePageHeight() const { return ScaledPixels(260); }
    int profilesPageWidth() const { return ScaledPixels(760); }
    int profilesPageHeight() const { return ScaledPixels(520); }
    // Belongs with profilesPageWidth: of the page's 760 pixels the list takes 280, leaving 480 at
    // factor 1. Widening the list without the page takes the space from that remainder.
    int profileListWidth() const { return ScaledPixels(280); }
    int profileDialogWidth() const { return ScaledPixels(460); }
    int profileDetailsHeight() const { return ScaledPixels(120); }
    int profileCommentHeight() const { return ScaledPixels(140); }
    int zonesDialogWidth() const { return ScaledPixels(720); }
    int zonesDialogHeight() const { return ScaledPixels(720); }
    // In a grid the rounding of one cell is repeated. At factor 1.25 a cell is 52.5, rounded to
    // 53, so ten cells take 530 where the unrounded sum would be 525. Size a grid from the cells
    // and not from a separately scaled total.
    int zoneCellWidth() const { return ScaledPixels(42); }
    int zoneCellHeight() const { return ScaledPixels(32); }
    int zoneLabelWidth() const { return ScaledPixels(96); }
    // The unit configuration page and its dialogs.
    int configButtonWidth() const { return ScaledPixels(180); }
    // The property for this size uses the same notify signal as the fonts, so a button and the
    // caption on it are re-read after the same change.
    int configButtonHeight() const { return ScaledPixels(40); }
    int configButtonSpacing() const { return ScaledPixels(30); }
    // A font size kept with the page it serves. Its base of 20 lies between fontSizeTitle at 18
    // and fontSizeHeading at 24.
    int configHeadingFontSize() const { return ScaledPixels(20); }
    int audioSyncDialogWidth() const { return ScaledPixels(500); }
    int audioSyncDialogHeight() const { return ScaledPixels(350); }
    int audioSyncIconSize() const { return ScaledPixels(18); }
    // Not the same as unitTimePageWidth, which has base 520: the page and the dialog have separate
    // sizes, so changing one leaves the other alone.
    int unitTimeDialogWidth() const { return ScaledPixels(700); }
    int unitTimeDialogHeight() const { return ScaledPixels(450); }
    int networkDialogWidth() const { return ScaledPixels(460); }
    int networkDialogHeight() const { return ScaledPixels(520); }
    int signalGeneratorDialogWidth() const { return ScaledPixels(600); }
    int signalGeneratorDialogHeight() const { return ScaledPixels(400); }
    int chromaticMeterDialogWidth() const { return ScaledPixels(780); }
    int chromaticMeterDialogHeight() const { return ScaledPixels(650); }
    int emailDialogWidth() const { return ScaledPixels(750); }
    int emailDialogHeight() const { return ScaledPixels(570); }
    int scheduledEventDialogWidth() const { return ScaledPixels(640); }
    int scheduledEventDialogHeight() const { return ScaledPixels(520); }
    // One number where the other graphs have a width and a height, so a single edit changes both
    // sides of a graph that uses it for both.
    int dynamicsGraphSize() const { return ScaledPixels(330); }
    int dynamicsMeterWidth() const { return ScaledPixels(12); }
    int dynamicsMeterHeight() const { return ScaledPixels(200); }
    // Separate from the meter's and the graph's sizes; nothing in this class checks that the three
    // fit side by side, so a change to one should be tried against the others.
    int dynamicsHistoryWidth() const { return ScaledPixels(300); }
    int dynamicsHistoryHeight() const { return ScaledPixels(120); }
    int sideChainSourceWidth() const { return ScaledPixels(160); }
    // Twice its height of 160, and since both are whole multiples of 160 at factor 1, the ratio
    // stays within a pixel's rounding at other factors.
    int sideChainGraphWidth() const { return ScaledPixels(320); }
    int sideChainGraphHeight() const { return ScaledPixels(160); }
    // Must leave room for presetIconSize: 26 against 18 gives 8 pixels at factor 1, or 4 above and
    // 4 below a centred icon.
    int presetRowHeight() const { return ScaledPixels(26); }
    int presetIconSize() const { return ScaledPixels(18); }
    int presetListWidth() const { return ScaledPixels(460); }
    // The preset library's popups.
    int libraryDialogWidth() const { return ScaledPixels(520); }
    // The 140 of the description below comes out of this height when it is shown inside the
    // dialog, so raising the description alone shortens what remains for the rest.
    int libraryDialogHeight() const { return ScaledPixels(600); }
    int presetDescriptionHeight() const { return ScaledPixels(140); }
    int manageButtonWidth() const { return ScaledPixels(150); }
    int trackListWidth() const { return ScaledPixels(420); }
    // Same base as marginLarge but independent of it, so the bar can be made thicker without
    // widening any margin.
    int diskBarHeight() const { return ScaledPixels(16); }
    int presetStringsDialogWidth() const { return ScaledPixels(550); }
    int presetStringsDialogHeight() const { return ScaledPixels(650); }
    int trackPlaybackDialogSize() const { return ScaledPixels(350); }
    int crossfadeCellWidth() const { return ScaledPixels(44); }
    // One step above the 16 of ordinary tabs. At small factors the step can vanish: at 0.5 the 8.5
    // rounds to 9 and the 8 stays, but at 0.25 both are 4.
    int fontSizeMainTab() const { return ScaledPixels(17); }
    int fontSizeTab() const { return ScaledPixels(16); }
    int fontSizeButton() const { return ScaledPixels(14); }
    // MixedCase is the QFont setting that leaves text as written. The enum value is returned as an
    // int because the property is declared int. A static function can serve as the property's READ
    // since the generated code may call it through the object.
    static int captionCapitalization() { return QFont::MixedCase; }
    // A time and not a size, so it bypasses the scale factor and its property has no notify
    // signal.
    static int toolTipDelay() { return 500; }
    // Smaller than fontSizeButton so that a caption suits the 28-pixel buttons of the logo bar;
    // both scale together.
    int fontSizeLogoBarButton() const { return ScaledPixels(12); }
    /// The least size a text shrunk to fit its box takes.
    int fontSizeFit() const { return ScaledPixels(10); }
    // Scaled like the content, so a larger factor also raises the smallest window: at 1.25 it is
    // 1280 wide and, from 937.5, 938 high.
    int windowMinimumWidth() const { return ScaledPixels(1024); }
    int windowMinimumHeight() const { return ScaledPixels(750); }
    int windowHoldHeight() const { return ScaledPixels(44); }
    int childWindowOffset() const { return ScaledPixels(20); }
    // Taken as a margin, so a tab narrower than twice this would leave no highlight if it were
    // applied on both sides; at factor 1 that is 80 pixels.
    int tabHighlightMargin() const { return ScaledPixels(40); }
    // Cells repeat across the screen, so rounding adds up here as well: at factor 1.5 the 55.5
    // becomes 56, and twenty cells take 1120 rather than 1110.
    int safesCellSize() const { return ScaledPixels(37); }
    // A distance for clicks, scaled with the cells so that it keeps the same proportion to them:
    // 15 against 37 at factor 1, 30 against 74 at factor 2.
    int safesClickDistance() const { return ScaledPixels(15); }
    // Rounded once per use. At factor 1.25 one indent is 13, so three of them give 39, where 30
    // scaled in one go would give 38.
    int safesIndent() const { return ScaledPixels(10); }
    int safesMarkSize() const { return ScaledPixels(12); }
    int safesMarkGap() const { return ScaledPixels(4); }
    int safesLabelGap() const { return ScaledPixels(8); }
    int safesZeroButtonSize() const { return ScaledPixels(24); }
    // Row headers have a fixed scaled width, while the columns only have a least width,
    // safesColumnMinimumWidth, so spare room can go to the columns.
    int safesRowHeaderWidth() const { return ScaledPixels(220); }
    int safesColumnHeaderHeight() const { return ScaledPixels(170); }
    int safesColumnMinimumWidth() const { return ScaledPixels(200); }

    // Colours that C++ hands to QML through its own items (the rooms, the I/O grid's cells, the
    // crossover's ways, the channel strips): one table each, read by the backends. Any thread.
    static constexpr int kRoomColourCount = 16;
    /// Room 0 to 15; another room has no colour (invalid).
    static QColor RoomColour(int room);
    /// The text on a room and its label over the rooms' map.
    static QColor RoomTextColour();
    /// An I/O grid cell whose route is on, and one whose route is off.
    static QColor IOCellActiveColour();
    static QColor IOCellInactiveColour();
    /// The crossover graph's line of way 0 to 3; a higher way takes the last way's colour.
    static QColor XOverWayColour(int way);
    // The number of valid strip colours; indices run from 0 to 7. Loop up to this constant instead
    // of writing 8, so that callers follow if the table grows.
    static constexpr int kStripColourCount = 8;
    /// A channel strip's colour of index 0 to 7, and the text colour on it; false for another index.
    static bool StripColour(int index, QColor& colour, QColor& textColour);
    /// A remote controller's LCD as the editor draws it: the backlight (border) colour of a
    /// backlight code, off for a code it does not know; the colour of a button image, false for an
    /// image it does not know; what an unknown image shows; the face; the text.
    static QColor LCDBacklightColour(int colour);
    // The result must be checked before the colour is used, since false means the image has no
    // colour in the table. LCDUnknownButtonImageColour is there for that case.
    static bool LCDButtonImageColour(int image, QColor& colour);
    // Kept apart from the lookup, so a caller can tell an unknown image from a known one and still
    // has something to draw.
    static QColor LCDUnknownButtonImageColour();
    static QColor LCDFaceColour();
    static QColor LCDTextColour();

signals:
    // Serves scaleFactor and each size or font property that depends on it. It carries no value: a
    // receiver calls the getters again. C++ code that stores a scaled size has to connect to it,
    // or the stored size goes stale. A new scaled property must name it as NOTIFY, otherwise QML
    // keeps the first value it read.
    void scaleFactorChanged();

private:
    // The fields without an initialiser, from here to mDynamicsColours, are served by CONSTANT
    // properties, so set them before QML reads the theme.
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
    // The input of all scaled getters. Change it only through setScaleFactor: a direct write would
    // alter what the getters return without the signal, and QML would go on showing the old sizes.
    double mScaleFactor = 1.0;
    QString mProductName;
    // Starting values for the four unscaled lengths. They are doubles used as they stand, so
    // multiplying them by the factor is up to the reader.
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
    // From here on the properties use MEMBER and read the field directly, with no getter between.
    // CONSTANT keeps them read-only for QML. The text is parsed by QColor when the theme is
    // constructed, so a mistyped colour still compiles and yields an invalid colour at run time.
    QColor mTextColour{QStringLiteral("#FFFFFF")};
    QColor mBackgroundColour{QStringLiteral("#000000")};
    QColor mDimTextColour{QStringLiteral("#808080")};
    QColor mDisabledTextColour{QStringLiteral("#9A9A9A")};
    // Darker than the disabled text of other controls, which uses #9A9A9A, so the two disabled
    // looks are tuned separately.
    QColor mDisabledTabTextColour{QStringLiteral("#7A7A7A")};
    // Qt reads eight digits as alpha first, then red, green and blue. Here alpha is hex 88, or 136
    // of 255, so the white covers about 53 percent. Written in the web's order, with alpha last,
    // the value would mean a different colour.
    QColor mOverlayColour{QStringLiteral("#88FFFFFF")};
    QColor mErrorTextColour{QStringLiteral("#FF0000")};
    QColor mLogoBarColour{QStringLiteral("#1A1A1A")};
    QColor mWindowTopColour{QStringLiteral("#2B3440")};
    QColor mWindowBottomColour{QStringLiteral("#07090C")};
    // Independent of the meter colours inside mDynamicsColours; a new meter look has to be set in
    // both places.
    QColor mMeterBackgroundColour{QStringLiteral("#202020")};
    QColor mMeterLevelColour{QStringLiteral("#30C030")};
    QColor mUnitOnlineBorderColour{QStringLiteral("#00C000")};
    QColor mUnitOfflineBorderColour{QStringLiteral("#5A5A5A")};
    // A light surface in a mostly dark theme. The general text colour is the same white and would
    // vanish on it, so text on such a list needs one of the dark colours, such as those of the
    // event log.
    QColor mListBackgroundColour{QStringLiteral("#FFFFFF")};
    QColor mListBorderColour{QStringLiteral("#A0A0A0")};
    QColor mEventLogHighlightColour{QStringLiteral("#BCD4F0")};
    QColor mEventLogTextColour{QStringLiteral("#303030")};
    QColor mEventLogMessageColour{QStringLiteral("#101010")};
    // Lighter than the log's normal text, which makes old entries recede on a light background; on
    // a dark one the same change would make them stand out.
    QColor mEventLogOldColour{QStringLiteral("#8A8A8A")};
    QColor mEventLogTimeColour{QStringLiteral("#1F5FA8")};
    QColor mEventLogErrorColour{QStringLiteral("#C62828")};
    QColor mEventLogNotificationColour{QStringLiteral("#A15C00")};
    // The plain, selected and highlighted fills are alternatives that replace one another. The
    // class sets no order between selected and highlighted, so the code that draws a cell decides.
    QColor mGridCellColour{QStringLiteral("#37474F")};
    QColor mGridCellSelectedColour{QStringLiteral("#2E7D32")};
    QColor mGridCellHighlightedColour{QStringLiteral("#1565C0")};
    QColor mGridCellBorderColour{QStringLiteral("#607D8B")};
    QColor mGridDimmedTextColour{QStringLiteral("#9E9E9E")};
    QColor mGridCaptionColour{QStringLiteral("#B0BEC5")};
    QColor mPanelColour{QStringLiteral("#2A3035")};
    QColor mPanelBorderColour{QStringLiteral("#4A535A")};
    QColor mPanelBackgroundColour{QStringLiteral("#1E2327")};
    QColor mPanelHighlightColour{QStringLiteral("#3D6A8F")};
    QColor mPanelLabelColour{QStringLiteral("#C8D0D6")};
    // The Presets screen's button borders and the Playback page's disk bar.
    QColor mStorePresetColour{QStringLiteral("#FFFF00")};
    // The same red as the error text but a field of its own, so either can change alone.
    QColor mDeletePresetColour{QStringLiteral("#FF0000")};
    QColor mRecallPresetColour{QStringLiteral("#00A800")};
    QColor mDiskUsedColour{QStringLiteral("#3C8CDC")};
    QColor mGeqZeroLineColour{QStringLiteral("#606060")};
    QColor mGeqLevelLineColour{QStringLiteral("#404040")};
    // A name instead of digits: QColor accepts the SVG colour names, and yellow equals #FFFF00.
    // The bypassed curve's grey equals #808080, fully opaque, unlike the translucent greys further
    // down.
    QColor mGeqCurveColour{QStringLiteral("yellow")};
    QColor mGeqCurveBypassedColour{QStringLiteral("grey")};
    // The ordinary bar and the peak bar have separate opaque colours, so where they overlap, the
    // one drawn last hides the other.
    QColor mRtaBarColour{QStringLiteral("#00C000")};
    QColor mRtaPeakBarColour{QStringLiteral("#FF0000")};
    // Alpha first again: hex 99 is 153 of 255, so this mid grey is 60 percent opaque and the grid
    // lines beneath it show through.
    QColor mXoverBypassedLineColour{QStringLiteral("#99808080")};
    QColor mPeqGreyedLineColour{QStringLiteral("#99808080")};
    // The same grey as the line above at hex 4F, 79 of 255 or about 31 percent. The fill is
    // fainter than its line, which keeps the edge of a greyed band readable.
    QColor mPeqGreyedFillColour{QStringLiteral("#4F808080")};
    // Opacities run from 0.0, invisible, to 1.0, solid. They are kept apart from the colours so
    // that one opacity can serve curves of different colours; the fill is half as opaque as the
    // line's 0.5.
    double mDynamicsFillOpacity = 0.25;
    double mDynamicsCurveOpacity = 0.5;
    // Twice the middle's 0.3, so a band's fill is denser at its edges and thins out towards the
    // middle, letting whatever lies behind show through there.
    double mPeqBandEdgeOpacity = 0.6;
    double mPeqBandMiddleOpacity = 0.3;

    /// A size at scale 1 as the scale factor makes it, at least 1.
    int ScaledPixels(int base) const { return qMax(1, qRound(base * mScaleFactor)); }
    // Unlike ScaledPixels it neither rounds nor applies a least value, because a point size may be
    // fractional: 10 at 1.1 stays 11 and at 1.25 becomes 12.5. The result is a usable font size
    // only while the factor is above zero.
    double ScaledPoints(double base) const { return base * mScaleFactor; }
};

/// The program's theme; null until start-up makes it and again after exit releases it.
extern cThemeColours* gThemeColours;
