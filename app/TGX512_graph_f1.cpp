/*
 * Builds the graph window once, in the constructor: a row of legend labels with the image below
 * it. Each time the window becomes active, changeEvent calls FormActivate, which sets the heading
 * over the legend. The main window supplies the picture and the colour captions.
 */
#include "app/TGX512_graph_f1.h"

#include "app/TImage.h"

#include <QEvent>
#include <QLabel>

namespace {

QLabel* MakeLabel(QWidget* parent, const char* sName, int x, int y)
{
    auto* la = new QLabel(QString::fromLatin1(sName), parent);
    la->setObjectName(QString::fromLatin1(sName));
    la->move(x, y);
    la->adjustSize();
    return la;
}

} // namespace

TGX512_graph_f1::TGX512_graph_f1()
{
    setObjectName("GX512_graph_f1");
    setWindowTitle(QStringLiteral("GX512_graph_f1"));
    setAttribute(Qt::WA_QuitOnClose, false); // closing it only hides it
    setGeometry(71, 179, 808, 248);

    laColors = MakeLabel(this, "laColors", 8, 0);
    laColor0 = MakeLabel(this, "laColor0", 232, 0);
    laColor1 = MakeLabel(this, "laColor1", 328, 0);
    laColor2 = MakeLabel(this, "laColor2", 416, 0);
    laColor3 = MakeLabel(this, "laColor3", 504, 0);
    imGraph = new TImage(this);
    imGraph->setObjectName("imGraph");
    imGraph->move(8, 16);

    FormCreate();
}

void TGX512_graph_f1::FormCreate()
{
    // Only the width changes here; the height of 248 from setGeometry stays.
    resize(1400, height());
}

void TGX512_graph_f1::FormActivate()
{
    laColors->setText(QStringLiteral("Parameter color scheme:"));
    laColors->adjustSize();
}

void TGX512_graph_f1::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The same event also comes when the window loses activation, which isActiveWindow() leaves
    // out.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}
