#include "QtGUIComponents/BasicGraphicsFactory/BasicGraphicsFactory.h"

#include <QtGui/QPen>


QImage cBasicGraphicsFactory::ValueWidgetBase::GetPixmap(QSize, QString)
{
    return QImage();
}

QImage cBasicGraphicsFactory::PanWidgetBase::GetPixmap(QSize, QString)
{
    return QImage();
}

QImage cBasicGraphicsFactory::ProgressBar::GetPixmap(QSize, QString)
{
    return QImage();
}

QImage cBasicGraphicsFactory::ProgressBarBackground::GetPixmap(QSize, QString)
{
    return QImage();
}

QImage cBasicGraphicsFactory::EditorArrow::GetPixmap(QSize, QString)
{
    return QImage();
}

QImage cBasicGraphicsFactory::Icon::GetPixmap(QSize, QString)
{
    return QImage();
}
