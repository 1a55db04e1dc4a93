#include "app/TImage.h"

#include <QPaintEvent>
#include <QPainter>

void TImage::paintEvent(QPaintEvent* event)
{
    if (!m_pPicture || m_pPicture->isNull())
        return;
    QPainter p(this);
    const QRect r = event->rect(); // only what changed: a reading changes one column
    p.drawImage(r.topLeft(), *m_pPicture, r);
}
