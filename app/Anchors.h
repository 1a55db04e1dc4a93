#pragma once
// Anchored placement of child controls, as designed at a fixed client size: a control
// keeps its distance to each edge it is anchored to, and stretches when anchored to
// both opposite edges.

#include <QRect>
#include <QSize>

#include <vector>

class QWidget;

// A top-level window's place as the settings keep it: left and top of its frame (title
// bar and border included, as a window manager draws them), width and height of its
// inner area. Placing by the inner area would put the title bar above where the user left
// it, and off the screen near its top edge.
void PlaceWindow(QWidget* w, const QRect& rPlace);
QRect rWindowPlace(const QWidget* w);

enum TAnchor : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };

class TAnchors {
public:
    explicit TAnchors(QSize designSize) : m_design(designSize) {}
    // Places w at rDesign (in the design size) and keeps it anchored from now on.
    void Place(QWidget* w, QRect rDesign, unsigned anchors = akLeft | akTop);
    void Apply(QSize clientSize) const;

private:
    struct TItem {
        QWidget* w;
        QRect rDesign;
        unsigned anchors;
    };
    QSize m_design;
    std::vector<TItem> m_items;
};
