#pragma once

#include "QtGUIComponents/Common/FontManager.h"

#include <QtGui/QColor>
#include <QtGui/QFont>

/// How a text is drawn: a scaled font of the font manager, by index, and a text colour. A plain
/// value, copied freely; its font and metrics come from the font manager, which must exist when
/// they are asked for. Any thread.
struct sFontStyle
{
    int mFontIndex = cFontManager::FONT_12;
    QColor mColour{0, 0, 0};

    sFontStyle() = default;
    sFontStyle(int fontIndex, const QColor& colour)
        : mFontIndex(fontIndex)
        , mColour(colour)
    {
    }

    /// One of the font manager's text styles (cFontManager::eTextStyle).
    static sFontStyle TextStyle(int style);

    /// A new copy of the font.
    QFont Font() const;
    /// The font's metrics, measured once for every thread and kept by the font manager.
    cFontManager::sFontMetrics Metrics() const;

    bool SameFont(const sFontStyle& other) const { return mFontIndex == other.mFontIndex; }
    bool operator==(const sFontStyle& other) const
    {
        return mFontIndex == other.mFontIndex && mColour == other.mColour;
    }
    bool operator!=(const sFontStyle& other) const { return !(*this == other); }
};
