#pragma once

#include "UnitFirmware/Core/Hardware/PembleAndTavish/AXIToSPIVideoController.h"

#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <vector>

/// A 160 x 128 picture of the front-panel screen, one 32-bit word 0xFFRRGGBB per pixel (the
/// layout of an RGB32 image), black when made. Owned by whoever draws it; one thread at a time.
class cScreenImage
{
public:
    static constexpr int kWidth = cAXIToSPIVideoController::kScreenWidth;
    static constexpr int kHeight = cAXIToSPIVideoController::kScreenHeight;
    static constexpr ULONG kBlack = 0xFF000000;

    cScreenImage()
        : mPixels(size_t(kWidth * kHeight), kBlack)
    {
    }

    ULONG Pixel(int x, int y) const { return mPixels[size_t(y * kWidth + x)]; }
    void SetPixel(int x, int y, ULONG colour)
    {
        if (x >= 0 && x < kWidth && y >= 0 && y < kHeight)
            mPixels[size_t(y * kWidth + x)] = colour;
    }
    ULONG* Bits() { return mPixels.data(); }
    const ULONG* Bits() const { return mPixels.data(); }
    sARGBImageView View() const { return {mPixels.data(), kWidth, kHeight, kWidth}; }
    bool operator==(const cScreenImage& other) const { return mPixels == other.mPixels; }

private:
    std::vector<ULONG> mPixels;
};

/// The boot animation of the front panel: frames arrive through the callback given at start, on
/// the thread the animation was made on (the callback takes the poll lock itself). Owned by the
/// panel.
class cScreenAnimation
{
public:
    using tFrameCallback = std::function<void(int frameNumber, const cScreenImage& frame)>;
    virtual ~cScreenAnimation() = default;
    /// Whether the file could be read as an animation.
    virtual bool IsValid() const = 0;
    virtual void Start(tFrameCallback callback) = 0;
};

/// How the unit draws on its front-panel screen: the unit firmware has no GUI module, so the
/// drawing that needs one (text, animations) comes from an implementation a layer above installs
/// (`Install`) before any unit is built. Without one the built-in drawing does the shapes and
/// leaves out text and animation frames. Any thread; Install before use.
class cScreenDrawing
{
public:
    enum eAlignment
    {
        ALIGN_LEFT_TOP,
        ALIGN_CENTRE
    };
    struct sFont
    {
        int mPixelSize = 10;
        bool mBold = false;
        bool mSansSerif = false; // a hint; the default family otherwise
        eAlignment mAlignment = ALIGN_LEFT_TOP;
    };

    virtual ~cScreenDrawing() = default;

    virtual void Fill(cScreenImage& image, ULONG colour);
    /// A rectangle's outline, penWidth pixels wide inside it.
    virtual void DrawRect(cScreenImage& image, QRect rect, ULONG colour, int penWidth);
    virtual void FillRect(cScreenImage& image, QRect rect, ULONG colour);
    virtual void DrawLine(cScreenImage& image, QPoint from, QPoint to, ULONG colour, int penWidth);
    /// A circle in rect filled with fill and outlined one pixel wide with outline, antialiased.
    virtual void DrawFilledCircle(cScreenImage& image, QRect rect, ULONG fill, ULONG outline);
    /// Text in colour inside rect; the built-in drawing has no fonts and draws nothing.
    virtual void DrawText(cScreenImage& image, QRect rect, const QString& text, const sFont& font, ULONG colour);
    /// The animation of file, scaled to the screen; none from the built-in drawing, which reads no
    /// animation files.
    virtual std::unique_ptr<cScreenAnimation> MakeAnimation(const QString& file);

    /// The installed drawing, or the built-in one.
    static cScreenDrawing& Get();
    /// Replaces the installed drawing (null: the built-in one again), which lives as long as the
    /// program (a unit may draw with it at any time); before units are built.
    static void Install(cScreenDrawing* drawing);
};
