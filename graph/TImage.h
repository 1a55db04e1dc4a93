#pragma once
// An image control: shows its picture pixel for pixel. The picture is the bitmap
// itself; whoever draws on it calls update() to have it shown.

#include <QImage>
#include <QWidget>

class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr) : QWidget(parent) {}
    QImage Picture;

protected:
    void paintEvent(QPaintEvent* event) override;
};
