#pragma once
// The drawn rotaries and faders of the widget library's sample panel: rotaries of both drawing
// modes and the three arc styles, faders at several positions, connected and disabled.
#include "QtGUIComponents/Common/FontManager.h"
#include "QtGUIComponents/Widgets/FaderWidget.h"
#include "QtGUIComponents/Widgets/FontStyle.h"
#include "QtGUIComponents/Widgets/LabeledComponent.h"
#include "QtGUIComponents/Widgets/RotaryWidget.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QRadialGradient>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <vector>

namespace vntest {

/// Two rows, rotaries above faders; it keeps the image set its image-mode rotary turns. The
/// connected controls are connected once the rows are made (UI settings must allow the display).
class cDrawnControlsGallery : public QWidget
{
public:
    cDrawnControlsGallery()
    {
        MakePotImages();
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);

        auto* rotaries = new QHBoxLayout;
        column->addLayout(rotaries);
        auto rotary = [this, rotaries](const char* label, float position) {
            auto* r = new cRotaryWidget(cControlData::EXTERNAL_CONTROL_ALLOWED);
            r->SetStandardSize(cRotaryWidget::eSize35);
            r->SetCurrentPos(position);
            rotaries->addWidget(Labelled(label, r));
            mRotaries.push_back(r);
            return r;
        };
        rotary("Plain", 0.3f)->SetColour(QColor(70, 110, 160));
        // The arc is drawn in the rotary's colour.
        cRotaryWidget* minimum = rotary("Minimum", 0.7f);
        minimum->SetIndicatorStyle(cRotaryWidget::eArcFromMinimum);
        minimum->SetColour(QColor(90, 200, 255));
        cRotaryWidget* centre = rotary("Centre", 0.2f);
        centre->SetIndicatorStyle(cRotaryWidget::eArcFromCentre);
        centre->SetColour(QColor(120, 230, 120));
        centre->SetZeroPoint(0.5f);
        cRotaryWidget* image = rotary("Image", 0.6f);
        image->SetAffinePotImages(&mPotImages, true);
        image->SetIndicatorStyle(cRotaryWidget::eArcFromMinimum);
        image->SetColour(QColor(90, 200, 255));
        mConnectedRotary = rotary("Connected", 0.5f);
        rotary("Disabled", 0.5f)->setEnabled(false);
        rotary("Image off", 0.6f)->SetAffinePotImages(&mPotImages, true);
        mRotaries.back()->setEnabled(false);

        auto* faders = new QHBoxLayout;
        column->addLayout(faders);
        auto fader = [this, faders](const char* label, float position) {
            auto* f = new cFaderWidget(cControlData::EXTERNAL_CONTROL_ALLOWED);
            f->setFixedSize(24, 100);
            f->SetCurrentPos(position);
            faders->addWidget(Labelled(label, f));
            mFaders.push_back(f);
            return f;
        };
        fader("0", 0.0f);
        fader("0.5", 0.5f);
        fader("1", 1.0f);
        mConnectedFader = fader("Connected", 0.75f);
        fader("Disabled", 0.25f)->setEnabled(false);
        cFaderWidget* shown = fader("Shown", 0.6f);
        shown->setEnabled(false);
        shown->SetShowFaderWhenDisabled(true);
    }

    // The controls go before the image set they may still point at.
    ~cDrawnControlsGallery() override { qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)); }

    /// Connects the two "Connected" controls (after the UI settings are published).
    void ConnectTheConnected()
    {
        mConnectedRotary->ConnectedToExternalControl();
        mConnectedFader->ConnectedToExternalControl();
    }

    const std::vector<cRotaryWidget*>& Rotaries() const { return mRotaries; }
    const std::vector<cFaderWidget*>& Faders() const { return mFaders; }

private:
    static QWidget* Labelled(const char* label, QWidget* control)
    {
        return new cLabeledComponent(QString::fromLatin1(label), sFontStyle(cFontManager::FONT_8, Qt::white), control);
    }

    /// A dark dial face with a lighter rim, the same lit for a connection, a grey veil, and a
    /// pot with a white pointer.
    void MakePotImages()
    {
        auto face = [](const QColor& rim) {
            QImage image(31, 31, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(rim, 2.0));
            painter.setBrush(QColor(40, 40, 44));
            painter.drawEllipse(QRectF(1, 1, 29, 29));
            return image;
        };
        mPotImages.mBackground = face(QColor(150, 150, 150));
        mPotImages.mConnectedBackground = face(QColor(255, 165, 0));
        mPotImages.mDisabledOverlay = QImage(31, 31, QImage::Format_ARGB32);
        mPotImages.mDisabledOverlay.fill(QColor(77, 77, 79, 150));
        mPotImages.mPot = QImage(22, 22, QImage::Format_ARGB32);
        mPotImages.mPot.fill(Qt::transparent);
        QPainter painter(&mPotImages.mPot);
        painter.setRenderHint(QPainter::Antialiasing);
        QRadialGradient shine(QPointF(8, 8), 14);
        shine.setColorAt(0.0, QColor(200, 200, 205));
        shine.setColorAt(1.0, QColor(60, 60, 66));
        painter.setPen(Qt::NoPen);
        painter.setBrush(shine);
        painter.drawEllipse(QRectF(1, 1, 20, 20));
        // Pointing down before the turn, as the colour knob's pointer does.
        painter.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(11, 11), QPointF(11, 20));
        mPotImages.mSteps = 135;
        mPotImages.mDegreesPerStep = 2;
        mPotImages.mRotationOffset = 45;
        mPotImages.mXInset = 2;
        mPotImages.mYInset = 2;
    }

    sAffinePotImages mPotImages;
    std::vector<cRotaryWidget*> mRotaries;
    std::vector<cFaderWidget*> mFaders;
    cRotaryWidget* mConnectedRotary = nullptr;
    cFaderWidget* mConnectedFader = nullptr;
};

} // namespace vntest
