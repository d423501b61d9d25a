#include "QtGUIComponents/BasicGraphicsFactory/BasicGraphicsFactory.h"

#include <QtGui/QPen>

QPen cBasicGraphicsFactory::GetRotaryPen()
{
    return QPen(QBrush(QColor(255, 165, 0)), 4.0, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin);
}

QImage cBasicGraphicsFactory::FaderKnob::GetPixmap(QSize, QString)
{
    return QImage();
}

QImage cBasicGraphicsFactory::FaderSlot::GetPixmap(QSize, QString)
{
    return QImage();
}

QImage cBasicGraphicsFactory::FaderBackground::GetPixmap(QSize, QString)
{
    return QImage();
}

QImage cBasicGraphicsFactory::Rotary::GetPixmap(QSize, QString)
{
    return QImage();
}

QImage cBasicGraphicsFactory::RotaryDial::GetPixmap(QSize, QString)
{
    return QImage();
}

QImage cBasicGraphicsFactory::SelectionGlow::GetPixmap(QSize, QString)
{
    return QImage();
}
