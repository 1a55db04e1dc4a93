/*
 * Keeps each child control's design rectangle and works out its geometry from how far the client
 * size departs from the design size. Apply() starts from the design rectangles, so repeated
 * resizes do not add up; the widgets must still exist when it runs.
 */
#include "app/Anchors.h"

#include <QWidget>

void PlaceWindow(QWidget* w, const QRect& rPlace)
{
    // move() places the frame, also before the window is shown; setGeometry() the inner area.
    w->resize(rPlace.size());
    w->move(rPlace.topLeft());
}

QRect rWindowPlace(const QWidget* w)
{
    return QRect(w->pos(), w->size()); // pos() is the frame's corner
}

void TAnchors::Place(QWidget* w, QRect rDesign, unsigned anchors)
{
    m_items.push_back({w, rDesign, anchors});
    w->setGeometry(rDesign);
}

void TAnchors::Apply(QSize clientSize) const
{
    const int dx = clientSize.width() - m_design.width();
    const int dy = clientSize.height() - m_design.height();
    // With dx 100, a control anchored right only moves from left 300 to 400; one anchored left and
    // right grows from width 200 to 300.
    for (const TItem& it : m_items) {
        QRect r = it.rDesign;
        if ((it.anchors & akRight) && (it.anchors & akLeft))
            r.setWidth(r.width() + dx);
        else if (it.anchors & akRight)
            r.moveLeft(r.left() + dx);
        if ((it.anchors & akBottom) && (it.anchors & akTop))
            r.setHeight(r.height() + dy);
        else if (it.anchors & akBottom)
            r.moveTop(r.top() + dy);
        it.w->setGeometry(r);
    }
}
