#pragma once
// The graph window: the strip chart and its colour legend.

#include <QWidget>

class QLabel;
class TImage;

class TGX512_graph_f1 : public QWidget {
    Q_OBJECT
public:
    TGX512_graph_f1();

    QLabel* laColors = nullptr;
    QLabel* laColor0 = nullptr;
    QLabel* laColor1 = nullptr;
    QLabel* laColor2 = nullptr;
    QLabel* laColor3 = nullptr;
    TImage* imGraph = nullptr;

    void FormCreate();
    void FormActivate();

protected:
    void changeEvent(QEvent* event) override;
};
