#pragma once
// An image control: shows a picture pixel for pixel, by reference: whoever draws on the
// picture calls update() to have it shown.

#include <QImage>
#include <QWidget>

class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr) : QWidget(parent) {}
    void SetPicture(const QImage* pPicture) { m_pPicture = pPicture; }
    const QImage* Picture() const { return m_pPicture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QImage* m_pPicture = nullptr; // not owned
};
