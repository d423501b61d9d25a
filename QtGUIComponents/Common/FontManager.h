#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>

#include <array>
#include <atomic>
#include <cstdint>

class QFont;

/// The fonts drawn text uses: 29 base fonts of the application's default family at fixed sizes,
/// the same 29 scaled once by the scale given to Init, and three text styles. One program-wide
/// instance, made by Init on the GUI thread before anything draws; after that any thread may read
/// it (the image-loading thread draws with it too). Fonts are handed out as new QFont values so
/// that no two threads share one; the stored metrics are atomics, filled by whichever thread
/// measures first.
class cFontManager
{
public:
    static constexpr int kNumberOfFonts = 29;
    static constexpr int kNumberOfTextStyles = 3;
    /// The smallest scaled point size.
    static constexpr int kMinimumPointSize = 4;
    /// The largest scaled point size; a scale beyond it would overflow the size.
    static constexpr int kMaximumPointSize = 10000;

    /// Indices of the font table (size in points, weight).
    enum eFontIndex
    {
        FONT_6 = 0,
        FONT_6_BOLD,
        FONT_7,
        FONT_7_BOLD,
        FONT_8,
        FONT_8_BOLD,
        FONT_8_DEMI_BOLD,
        FONT_8_BOLD_SECOND,
        FONT_9,
        FONT_9_BOLD,
        FONT_10,
        FONT_10_BOLD,
        FONT_10_BOLD_SECOND,
        FONT_10_BLACK,
        FONT_11,
        FONT_12,
        FONT_12_BOLD,
        FONT_12_BLACK,
        FONT_13,
        FONT_14,
        FONT_14_BOLD,
        FONT_15,
        FONT_16,
        FONT_16_BOLD,
        FONT_18,
        FONT_20,
        FONT_20_BOLD,
        FONT_24_BOLD,
        FONT_24,
    };

    /// The text styles: the scaled 12-point font in white, grey (#828282) and black.
    enum eTextStyle
    {
        TEXT_STYLE_WHITE = 0,
        TEXT_STYLE_GREY,
        TEXT_STYLE_BLACK
    };

    /// One font of the table.
    struct sFontEntry
    {
        QString mFamily;
        int mPointSize = 0;
        int mWeight = 0;
        bool mItalic = false;
    };

    /// Metrics of a scaled font in pixels; all zero until stored.
    struct sFontMetrics
    {
        int mAscent = 0;
        int mDescent = 0;
        int mHeight = 0;
    };

    /// Makes the program's instance with this scale the first time; later calls change nothing.
    /// GUI thread, before anything draws.
    static void Init(float scale);
    /// The program's instance; before Init the program stops with a fatal message.
    static cFontManager* Instance();
    /// Deletes the instance (fonts included) so that a later Init builds a new one. Only while
    /// nothing draws.
    static void Cleanup();

    float Scale() const { return mScale; }
    /// The table entries; an index outside the table is reported and gives entry 0.
    const sFontEntry& BaseFontEntry(int index) const;
    const sFontEntry& ScaledFontEntry(int index) const;
    /// A new font for the table entry, so the caller owns its copy.
    QFont BaseFont(int index) const;
    QFont ScaledFont(int index) const;
    QFont TextStyleFont(int style) const;
    QColor TextStyleColour(int style) const;

    /// The metrics stored for a scaled font, or zeros before any were stored.
    sFontMetrics StoredMetrics(int index) const;
    /// Measures a scaled font, stores the result once for every thread and returns it. Any thread.
    sFontMetrics StoreMetrics(int index);

private:
    explicit cFontManager(float scale);
    static int CheckedIndex(int index, int count, const char* what);

    float mScale;
    std::array<sFontEntry, kNumberOfFonts> mBaseFonts;
    std::array<sFontEntry, kNumberOfFonts> mScaledFonts;
    std::array<QColor, kNumberOfTextStyles> mTextStyleColours;
    // Ascent, descent and height packed with a stored flag, so that a reader sees all three or none.
    std::array<std::atomic<std::uint64_t>, kNumberOfFonts> mMetrics;
};
