/*
 * Draws one text with a border and background into a cached pixmap and repaints from that. Setters
 * store a value and then go through TextGeometryChanged when sizes may change, FrameChanged when
 * the frame changes, or straight to UpdateVisuals. That signal runs UpdatePixmap, which only marks
 * the image out of date; the next paintEvent calls CreatePixmap. The size hints are cached
 * separately and measured on demand with the same margin and indent rules that place the drawn
 * text.
 */
#include "QtGUIComponents/Widgets/TextDisplay.h"

#include "QtGUIComponents/Widgets/DrawingUtility.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QStyle>

#include <algorithm>

namespace {

// The style sheet of a display that paints every pixel of itself.
const QString kOpaqueStyleSheet = QStringLiteral("background-color: rgb(77, 77, 79);");
// The height the measure gives a text, and the width it gives an unbounded one.
constexpr int kMeasureExtent = 2000;

} // namespace

cTextDisplay::cTextDisplay(QWidget* parent)
    : cTextDisplay(QString(), sFontStyle::TextStyle(cFontManager::TEXT_STYLE_BLACK), parent)
{
}

cTextDisplay::cTextDisplay(QString text, const sFontStyle& style, QWidget* parent)
    : cSquishableWidget(parent, false)
    , mText(std::move(text))
    , mFontStyle(style)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred, QSizePolicy::Label);
    setSizePolicy(policy);
    // The default connection type calls UpdatePixmap directly when the signal is emitted on the
    // display's own thread and queues it when emitted from another.
    connect(this, &cTextDisplay::UpdateVisuals, this, &cTextDisplay::UpdatePixmap);
    // Queued even on the display's own thread, so the change of visibility waits until the event
    // loop runs again.
    connect(this, &cTextDisplay::CallSetVisible, this, &QWidget::setVisible, Qt::QueuedConnection);
}

cTextDisplay::~cTextDisplay() = default;

void cTextDisplay::TextGeometryChanged()
{
    // The cached hints are dropped before updateGeometry, so a layout that asks for them in
    // response measures the new state.
    mSizeHintsValid = false;
    updateGeometry();
    emit UpdateVisuals();
}

void cTextDisplay::SetText(QString text)
{
    mText = std::move(text);
    TextGeometryChanged();
}

void cTextDisplay::TextChanged(QString text)
{
    SetText(std::move(text));
}

void cTextDisplay::UpdateLabel()
{
    TextGeometryChanged();
}

void cTextDisplay::SetFontStyle(const sFontStyle& style)
{
    if (style == mFontStyle)
        return;
    // Compared before the assignment below, which would make both styles equal and hide a change
    // of font.
    const bool fontChanged = !style.SameFont(mFontStyle);
    mFontStyle = style;
    if (fontChanged)
        TextGeometryChanged();
    else
        emit UpdateVisuals();
}

void cTextDisplay::SetActiveColour(QColor colour)
{
    if (colour == mActiveColour)
        return;
    mActiveColour = colour;
    // Inactive text is drawn in the font style's colour, so the image on screen changes only while
    // active.
    if (mActive)
        emit UpdateVisuals();
}

void cTextDisplay::SetActive(bool active)
{
    if (active == mActive)
        return;
    mActive = active;
    emit UpdateVisuals();
}

void cTextDisplay::SetBackground(QColor colour)
{
    mBackgroundColour = colour;
    FrameChanged();
}

void cTextDisplay::SetBorderColour(QColor colour)
{
    mBorderColour = colour;
    FrameChanged();
}

void cTextDisplay::SetCornerRadius(int radius)
{
    mCornerRadius = radius;
    FrameChanged();
}

void cTextDisplay::SetBorderWidth(int width)
{
    if (width == mBorderWidth)
        return;
    mBorderWidth = width;
    // The width decides whether a border ring is left to its colour.
    FrameChanged();
}

void cTextDisplay::FrameChanged()
{
    // The image fills the whole widget with the border colour and the inside with the background
    // over it: every pixel is opaque with square corners and an opaque border, or with no border
    // ring and an opaque background. Only then may Qt paint nothing beneath it.
    const bool opaque =
        mCornerRadius <= 0 && (mBorderColour.alpha() == 255 || (mBorderWidth <= 0 && mBackgroundColour.alpha() == 255));
    if (opaque) {
        if (styleSheet() != kOpaqueStyleSheet)
            setStyleSheet(kOpaqueStyleSheet);
        setAttribute(Qt::WA_OpaquePaintEvent, true);
    } else {
        // Only the sheet set here is removed; a different style sheet on the widget is left in
        // place.
        if (styleSheet() == kOpaqueStyleSheet)
            setStyleSheet(QString());
        setAttribute(Qt::WA_OpaquePaintEvent, false);
    }
    emit UpdateVisuals();
}

void cTextDisplay::SetAlignment(Qt::Alignment alignment)
{
    // The default flags are 0x484; setting left and top (0x21) keeps the 0x400 of TextExpandTabs
    // and gives 0x421.
    const int bits = int(alignment) & kAlignmentMask;
    if (int(alignment) == (mAlignment & kAlignmentMask))
        return;
    mAlignment = (mAlignment & ~kAlignmentMask) | bits;
    TextGeometryChanged();
}

void cTextDisplay::SetIndent(short indent)
{
    mIndent = indent;
    TextGeometryChanged();
}

void cTextDisplay::SetTextOrientation(Qt::Orientation orientation)
{
    mTextOrientation = orientation;
    TextGeometryChanged();
}

void cTextDisplay::SetMargin(int margin)
{
    if (margin == mMargin)
        return;
    mMargin = margin;
    TextGeometryChanged();
}

void cTextDisplay::SetTextWrapMode(Qt::TextFlag mode)
{
    if (mode == mTextWrapMode)
        return;
    mTextWrapMode = mode;
    // Drawn text wraps by it: the image on screen is out of date. The measure does not use it.
    emit UpdateVisuals();
}

void cTextDisplay::ThreadSafeSetVisible(bool visible)
{
    emit CallSetVisible(visible);
}

void cTextDisplay::UpdatePixmap()
{
    // Marked even at zero size, so the image is built once the widget has an area. Building waits
    // for paintEvent, so several changes before one paint cost a single image.
    mImageOutOfDate = true;
    if (width() != 0 && height() != 0)
        cDrawingUtility::Update(this);
}

int cTextDisplay::GetAscent() const
{
    return mFontStyle.Metrics().mAscent;
}

QSize cTextDisplay::contentSize() const
{
    const QFontMetrics metrics(mFontStyle.Font(), this);
    return QSize(metrics.horizontalAdvance(mText), metrics.height());
}

// Mirrors left and right for a right-to-left layout. The text flags stored with the alignment pass
// through to the measuring and drawing calls.
Qt::Alignment cTextDisplay::VisualAlignment() const
{
    return QStyle::visualAlignment(layoutDirection(), Qt::Alignment(mAlignment));
}

// Contents of 100 by 20 with margin 2 leave 96 by 16; an indent of 5 with left alignment then
// moves the left edge from 2 to 7 and leaves a width of 91. Centred text gets no indent, and
// neither does any text at the default indent of -1.
QRect cTextDisplay::DocumentRect() const
{
    QRect rect = contentsRect().adjusted(mMargin, mMargin, -mMargin, -mMargin);
    if (mIndent > 0) {
        const Qt::Alignment alignment = VisualAlignment();
        if (alignment & Qt::AlignLeft)
            rect.setLeft(rect.left() + mIndent);
        if (alignment & Qt::AlignRight)
            rect.setRight(rect.right() - mIndent);
        if (alignment & Qt::AlignTop)
            rect.setTop(rect.top() + mIndent);
        if (alignment & Qt::AlignBottom)
            rect.setBottom(rect.bottom() - mIndent);
    }
    return rect;
}

QSize cTextDisplay::SizeForWidth(int w) const
{
    // Done before the test for a negative width, so with a minimum width set, a negative w is
    // measured at that minimum and not at kMeasureExtent.
    if (minimumWidth() > 0)
        w = std::max(w, minimumWidth());
    const QMargins margins = contentsMargins();
    int horizontalExtra = 2 * mMargin;
    int verticalExtra = 2 * mMargin;
    const Qt::Alignment alignment = VisualAlignment();
    if (mIndent > 0) {
        // The same additions that DocumentRect takes away: margin 2 and indent 5 with left
        // alignment add 9 to the text's width. The two must change together, or text is drawn in
        // less room than was asked for.
        if (alignment & (Qt::AlignLeft | Qt::AlignRight))
            horizontalExtra += mIndent;
        if (alignment & (Qt::AlignTop | Qt::AlignBottom))
            verticalExtra += mIndent;
    }
    // Without the wrap mode: the measure never wraps.
    const int flags = int(alignment & ~(Qt::AlignHCenter | Qt::AlignVCenter));
    if (w < 0)
        w = kMeasureExtent;
    const QFontMetrics metrics(mFontStyle.Font(), this);
    const QRect bounds = metrics.boundingRect(0, 0, w - (horizontalExtra + margins.left() + margins.right()),
                                              kMeasureExtent, flags, mText);
    return QSize(std::max(horizontalExtra + margins.left() + margins.right() + bounds.width(), minimumWidth()),
                 std::max(verticalExtra + margins.top() + margins.bottom() + bounds.height(), minimumHeight()));
}

int cTextDisplay::heightForWidth(int w) const
{
    return SizeForWidth(w).height();
}

QSize cTextDisplay::minimumSizeHint() const
{
    // The hints are kept until TextGeometryChanged drops them or the size policy differs from the
    // one they were measured under.
    if (mSizeHintsValid && sizePolicy() == mSizeHintsPolicy)
        return mMinimumSizeHint;
    // Polishing applies pending style changes, which must be in place before anything is measured.
    const_cast<cTextDisplay*>(this)->ensurePolished();
    mSizeHintsValid = true;
    mSizeHint = SizeForWidth(-1);
    // As the measure never wraps, even a width of 0 returns the full unwrapped text width, so the
    // minimum does not allow for wrapping.
    mMinimumSizeHint =
        QSize(SizeForWidth(0).width(), std::min(SizeForWidth(QWIDGETSIZE_MAX).height(), mSizeHint.height()));
    mSizeHintsPolicy = sizePolicy();
    return mMinimumSizeHint;
}

QSize cTextDisplay::sizeHint() const
{
    // minimumSizeHint fills both cached hints, so its result is not needed here.
    if (!mSizeHintsValid || sizePolicy() != mSizeHintsPolicy)
        minimumSizeHint();
    return mSizeHint;
}

QPixmap cTextDisplay::CreatePixmap()
{
    const int w = width();
    const int h = height();
    if (w == 0 || h == 0)
        return QPixmap();
    QPixmap image(w, h);
    // A new pixmap has undefined contents; without this fill, the areas outside rounded corners
    // would show them.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    cDrawingUtility::SetHighQuality(painter);
    painter.setPen(Qt::NoPen);
    const int b = mBorderWidth;
    const int r = mCornerRadius;
    painter.setBrush(mBorderColour);
    // Fills the whole widget and not just a ring, so a translucent background drawn next lets the
    // border colour show through.
    painter.drawRoundedRect(QRect(0, 0, w, h), r, r, Qt::AbsoluteSize);
    painter.setBrush(mBackgroundColour);
    // The radius shrinks with the inset to keep the ring even: at 100 by 20 with border 1 and
    // radius 6, the inside is 98 by 18 with radius 5. A radius of zero or less gives square
    // corners.
    painter.drawRoundedRect(QRect(b, b, w - 2 * b, h - 2 * b), r - b, r - b, Qt::AbsoluteSize);

    if (!mText.isEmpty()) {
        QFont font = mFontStyle.Font();
        QRect textRect = DocumentRect();
        if (mTextOrientation == Qt::Vertical) {
            // Clockwise: the text reads from top to bottom.
            painter.translate(w, 0);
            // Together with the shift by w, a text point (x, y) lands at (w - y, x): lines run
            // down the widget and start at its right edge. Width and height of the text rectangle
            // are therefore swapped.
            painter.rotate(90.0);
            textRect = QRect(0, 0, textRect.height(), textRect.width());
            font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
        }
        painter.setFont(font);
        painter.setPen(mActive ? mActiveColour : mFontStyle.mColour);
        painter.drawText(textRect, int(VisualAlignment()) | mTextWrapMode, mText);
    }
    return image;
}

void cTextDisplay::paintEvent(QPaintEvent*)
{
    if (mImageOutOfDate) {
        // Cleared before the build, so a change signalled while CreatePixmap runs marks the image
        // again for the next paint.
        mImageOutOfDate = false;
        mImage = CreatePixmap();
    }
    if (mImage.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, mImage);
}

void cTextDisplay::resizeEvent(QResizeEvent* event)
{
    // The image has the widget's exact size, so any resize makes it stale. An empty size leaves
    // the mark set but asks for no repaint.
    mImageOutOfDate = true;
    if (!event->size().isEmpty())
        cDrawingUtility::Update(this);
}
