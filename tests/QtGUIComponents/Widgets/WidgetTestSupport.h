#pragma once

#include "QtGUIComponents/Common/FontManager.h"
#include "QtGUIComponents/Widgets/UISettings.h"
#include "QtGUIComponents/Widgets/UserControl.h"

#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtCore/QRect>

#include <gtest/gtest.h>

#include <memory>

namespace vntest {

/// The least control that can be built on cUserControl: it keeps the position it is given and
/// records the gestures it receives ("Begin(3,4)").
class cTestControl : public cUserControl
{
    Q_OBJECT

public:
    explicit cTestControl(cControlData::tControlFlags flags = {}, QWidget* parent = nullptr)
        : cUserControl(flags, parent)
    {
    }

    void SetCurrentPos(float position) override
    {
        StorePosition(position);
        emit PositionChanged(CurrentPosition());
    }
    void UpdateToPos(float position) override { StorePosition(position); }

    void BeginGesture(QPoint p) override { Record("Begin", p); }
    void UpdateGesture(QPoint p) override { Record("Update", p); }
    void EndGesture(QPoint p) override { Record("End", p); }

    /// The gestures since the last call.
    QStringList TakeGestures()
    {
        QStringList taken;
        taken.swap(mGestures);
        return taken;
    }

    using cUserControl::SetDragging;

private:
    void Record(const char* what, QPoint p)
    {
        mGestures << QStringLiteral("%1(%2,%3)").arg(QLatin1String(what)).arg(p.x()).arg(p.y());
    }

    QStringList mGestures;
};

/// Publishes UI settings (or none) for one test and puts the program's back afterwards.
class cUISettingsScope
{
public:
    explicit cUISettingsScope(bool present)
        : mSaved(gUISettings)
    {
        if (present)
            mSettings = std::make_unique<cUISettings>();
        gUISettings = mSettings.get();
    }
    ~cUISettingsScope()
    {
        mSettings.reset();
        gUISettings = mSaved;
    }
    cUISettingsScope(const cUISettingsScope&) = delete;
    cUISettingsScope& operator=(const cUISettingsScope&) = delete;

private:
    cUISettings* mSaved;
    std::unique_ptr<cUISettings> mSettings;
};

/// Widgets that draw text need the font manager, which other tests of the process clean up.
class cWidgetTest : public ::testing::Test
{
protected:
    void SetUp() override { cFontManager::Init(1.0f); }
};

/// The smallest rectangle holding every pixel of image that is not fully transparent; null
/// when there is none.
inline QRect InkBounds(const QImage& image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

} // namespace vntest
