#pragma once

#include "UnitFirmware/Core/Hardware/PembleAndTavish/ScreenDrawing.h"

/// The unit's screen drawing with Qt's painter (text in the default or a sans-serif font, bold,
/// aligned) and Qt's movie reader (animations scaled to the screen). Installed by whatever runs
/// units in a program with a GUI (the offline runner, the tests); text needs a
/// QGuiApplication and is left out without one. Any thread; an animation lives on the thread
/// that made it, which needs an event loop.
class cQtScreenDrawing : public cScreenDrawing
{
public:
    void Fill(cScreenImage& image, ULONG colour) override;
    void DrawRect(cScreenImage& image, QRect rect, ULONG colour, int penWidth) override;
    void FillRect(cScreenImage& image, QRect rect, ULONG colour) override;
    void DrawLine(cScreenImage& image, QPoint from, QPoint to, ULONG colour, int penWidth) override;
    void DrawFilledCircle(cScreenImage& image, QRect rect, ULONG fill, ULONG outline) override;
    void DrawText(cScreenImage& image, QRect rect, const QString& text, const sFont& font, ULONG colour) override;
    std::unique_ptr<cScreenAnimation> MakeAnimation(const QString& file) override;

    /// Installs this drawing for every unit built from now on.
    static void Install();
};
