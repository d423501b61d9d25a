#pragma once

#include "QtGUIComponents/Widgets/FontStyle.h"
#include "QtGUIComponents/Widgets/SquishableWidget.h"

#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtGui/QColor>
#include <QtGui/QPixmap>
#include <QtWidgets/QSizePolicy>

/// The widget set's label: one text laid out as a plain-text QLabel lays it out, drawn with a
/// border and a background into a cached image once per change and repainted from it. Its text
/// and visibility may be set from any thread through its signals; everything else on the GUI
/// thread.
class cTextDisplay : public cSquishableWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Text READ GetText WRITE SetText)

public:
    /// The bits of the stored flags that are the alignment; the higher ones are text flags.
    static constexpr int kAlignmentMask = 0x1FF;

    /// An empty text in the font manager's black text style (the font manager must exist).
    explicit cTextDisplay(QWidget* parent = nullptr);
    cTextDisplay(QString text, const sFontStyle& style, QWidget* parent = nullptr);
    ~cTextDisplay() override;

    QString GetText() const { return mText; }
    const sFontStyle& FontStyle() const { return mFontStyle; }
    /// A new font: the size hints are remade; a new colour only redraws.
    void SetFontStyle(const sFontStyle& style);
    /// Drawn in this colour while active.
    void SetActiveColour(QColor colour);
    bool IsActive() const { return mActive; }
    QColor ActiveColour() const { return mActiveColour; }

    void SetBackground(QColor colour);
    void SetBorderColour(QColor colour);
    void SetCornerRadius(int radius);
    void SetBorderWidth(int width);
    QColor Background() const { return mBackgroundColour; }
    QColor BorderColour() const { return mBorderColour; }
    int CornerRadius() const { return mCornerRadius; }
    int BorderWidth() const { return mBorderWidth; }

    /// Replaces the alignment bits only; the text flags above them (TextExpandTabs) stay.
    void SetAlignment(Qt::Alignment alignment);
    Qt::Alignment Alignment() const { return Qt::Alignment(mAlignment & kAlignmentMask); }
    /// The alignment bits and the text flags, as drawing uses them.
    int AlignmentFlags() const { return mAlignment; }
    void SetIndent(short indent);
    short Indent() const { return mIndent; }
    void SetTextOrientation(Qt::Orientation orientation);
    Qt::Orientation TextOrientation() const { return mTextOrientation; }
    void SetMargin(int margin);
    int Margin() const { return mMargin; }
    /// How the drawn text wraps; the size hints never wrap.
    void SetTextWrapMode(Qt::TextFlag mode);
    Qt::TextFlag TextWrapMode() const { return mTextWrapMode; }

    /// The font's ascent, measured once and kept by the font manager. Any thread.
    int GetAscent() const;
    /// The text's width and the font's height, measured on this widget.
    QSize contentSize() const;
    /// The contents less the margin, and less the indent on the side the alignment names.
    QRect DocumentRect() const;
    /// The size the text needs in w pixels of width (2000 for a negative w), never wrapped.
    QSize SizeForWidth(int w) const;

    /// The image of the display at its size; null at size 0.
    virtual QPixmap CreatePixmap();
    /// Whether the next paint rebuilds the image.
    bool IsImageOutOfDate() const { return mImageOutOfDate; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int w) const override;

public slots:
    void TextChanged(QString text);
    void SetText(QString text);
    void SetActive(bool active);
    /// Any thread: shown or hidden on the display's own thread.
    void ThreadSafeSetVisible(bool visible);

signals:
    void UpdateVisuals();
    void CallSetVisible(bool Visible);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void UpdateLabel();
    void UpdatePixmap();

private:
    /// The text or the font changed: the size hints are remade and the layout told.
    void TextGeometryChanged();
    /// Border, background or corners changed: opaque exactly when the image covers every pixel
    /// with an opaque colour; then redrawn.
    void FrameChanged();
    Qt::Alignment VisualAlignment() const;

    QString mText;
    sFontStyle mFontStyle;
    QColor mActiveColour{255, 165, 0};
    bool mActive = false;
    QColor mBackgroundColour{Qt::transparent};
    QColor mBorderColour{Qt::transparent};
    int mCornerRadius = 0;
    int mBorderWidth = 1;
    QPixmap mImage;
    bool mImageOutOfDate = false;
    int mAlignment = Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextExpandTabs;
    short mIndent = -1;
    Qt::Orientation mTextOrientation = Qt::Horizontal;
    int mMargin = 0;
    mutable QSize mMinimumSizeHint{-1, -1};
    mutable QSize mSizeHint{-1, -1};
    mutable bool mSizeHintsValid = false;
    mutable QSizePolicy mSizeHintsPolicy;
    Qt::TextFlag mTextWrapMode = Qt::TextWordWrap;
};
