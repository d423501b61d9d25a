/*
 * Paints straight into a cScreenImage's pixel memory: each shape or text call views that memory as
 * a QImage, opens a QPainter on the view and lets both end with the call, so nothing is copied
 * back. A full fill goes to the base class's drawing instead. Animations take another path: QMovie
 * decodes each frame, which is converted, scaled and copied into a screen image of its own before
 * the callback gets it.
 */
#include "UnitFirmware/Gui/QtScreenDrawing.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QMovie>
#include <QtGui/QPainter>

#include <cstring>

namespace {

/// The screen image's own pixels seen as a QImage (no copy).
QImage Wrap(cScreenImage& image)
{
    // The view borrows the pixels, so image has to outlive it. The row length is passed explicitly
    // because rows follow each other without padding, 4 bytes to a pixel.
    return QImage(reinterpret_cast<uchar*>(image.Bits()), cScreenImage::kWidth, cScreenImage::kHeight,
                  cScreenImage::kWidth * 4, QImage::Format_RGB32);
}

QColor Colour(ULONG colour)
{
    // This fromRgb ignores the top byte and makes the colour opaque: 0x80FF0000 and 0xFFFF0000
    // both paint solid red.
    return QColor::fromRgb(QRgb(colour));
}

class cQtScreenAnimation : public cScreenAnimation
{
public:
    explicit cQtScreenAnimation(const QString& file)
        : mMovie(file)
    {
        mMovie.setScaledSize(QSize(cScreenImage::kWidth, cScreenImage::kHeight));
    }

    // A file that QMovie cannot read still yields an animation object, so this is where a caller
    // finds out.
    bool IsValid() const override { return mMovie.isValid(); }

    void Start(tFrameCallback callback) override
    {
        mCallback = std::move(callback);
        // The movie is also the context object of the connection, so the lambda, which uses this,
        // is disconnected when the movie is destroyed.
        QObject::connect(&mMovie, &QMovie::frameChanged, &mMovie, [this](int frameNumber) {
            const QImage frame = mMovie.currentImage()
                                     .convertToFormat(QImage::Format_RGB32)
                                     .scaled(cScreenImage::kWidth, cScreenImage::kHeight);
            // A frame the reader could not decode comes as no image: nothing to show.
            if (frame.isNull() || frame.width() != cScreenImage::kWidth || frame.height() != cScreenImage::kHeight)
                return;
            cScreenImage image;
            // Row by row, so the copy does not depend on QImage's row length. The destination
            // offset counts pixels, while the memcpy size counts bytes.
            for (int y = 0; y < cScreenImage::kHeight; ++y)
                std::memcpy(image.Bits() + y * cScreenImage::kWidth, frame.constScanLine(y),
                            size_t(cScreenImage::kWidth) * 4);
            mCallback(frameNumber, image);
        });
        // Started from the event loop: the first frame arrives at once, and whoever made the
        // animation may still hold the poll lock.
        QMetaObject::invokeMethod(&mMovie, "start", Qt::QueuedConnection);
    }

private:
    QMovie mMovie;
    tFrameCallback mCallback;
};

} // namespace

void cQtScreenDrawing::Install()
{
    // A function static, because the base class is given its address and the object must outlive
    // this call.
    static cQtScreenDrawing drawing;
    cScreenDrawing::Install(&drawing);
}

void cQtScreenDrawing::Fill(cScreenImage& image, ULONG colour)
{
    cScreenDrawing::Fill(image, colour);
}

void cQtScreenDrawing::DrawRect(cScreenImage& image, QRect rect, ULONG colour, int penWidth)
{
    // The pen lies inside the rectangle, as the built-in drawing puts it.
    QImage target = Wrap(image);
    QPainter painter(&target);
    // Widths below 1 draw as 1.
    const int pen = penWidth < 1 ? 1 : penWidth;
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), pen), Colour(colour));
    painter.fillRect(QRect(rect.left(), rect.bottom() - pen + 1, rect.width(), pen), Colour(colour));
    painter.fillRect(QRect(rect.left(), rect.top(), pen, rect.height()), Colour(colour));
    // QRect::right() is the last column inside the rectangle, hence the + 1: with left 10, width 5
    // and pen 2, right() is 14 and the bar starts at 13, covering columns 13 and 14.
    painter.fillRect(QRect(rect.right() - pen + 1, rect.top(), pen, rect.height()), Colour(colour));
}

void cQtScreenDrawing::FillRect(cScreenImage& image, QRect rect, ULONG colour)
{
    QImage target = Wrap(image);
    QPainter painter(&target);
    painter.fillRect(rect, Colour(colour));
}

void cQtScreenDrawing::DrawLine(cScreenImage& image, QPoint from, QPoint to, ULONG colour, int penWidth)
{
    QImage target = Wrap(image);
    QPainter painter(&target);
    // Unlike in DrawRect, the width is not raised to 1 here; Qt draws a width of 0 as a one-pixel
    // line.
    painter.setPen(QPen(Colour(colour), penWidth));
    painter.drawLine(from, to);
}

void cQtScreenDrawing::DrawFilledCircle(cScreenImage& image, QRect rect, ULONG fill, ULONG outline)
{
    QImage target = Wrap(image);
    QPainter painter(&target);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // A pen made from a colour alone is one pixel wide and centred on the ellipse's edge, so the
    // outline reaches slightly beyond rect.
    painter.setPen(Colour(outline));
    painter.setBrush(Colour(fill));
    painter.drawEllipse(rect);
}

void cQtScreenDrawing::DrawText(cScreenImage& image, QRect rect, const QString& text, const sFont& font, ULONG colour)
{
    // Fonts need the GUI application (a unit in a test without one draws no text).
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return;
    QImage target = Wrap(image);
    QPainter painter(&target);
    QFont painterFont = painter.font();
    if (font.mSansSerif)
        painterFont.setStyleHint(QFont::SansSerif);
    // Sized in pixels rather than points, so the text does not change with the display's
    // resolution setting.
    painterFont.setPixelSize(font.mPixelSize);
    painterFont.setBold(font.mBold);
    painter.setFont(painterFont);
    painter.setPen(Colour(colour));
    // ALIGN_CENTRE centres both across and down; every other alignment value falls back to the top
    // left corner.
    const int flags = font.mAlignment == ALIGN_CENTRE ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignTop);
    painter.drawText(rect, flags, text);
}

std::unique_ptr<cScreenAnimation> cQtScreenDrawing::MakeAnimation(const QString& file)
{
    return std::make_unique<cQtScreenAnimation>(file);
}
