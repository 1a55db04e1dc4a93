#pragma once
// The readings window: one line per successful read, and the developer-message memo.

#include <QWidget>

class TMemo;

class TGX512_readings_f1 : public QWidget {
    Q_OBJECT
public:
    TGX512_readings_f1();

    TMemo* meTmpMemoForDevelMsgs = nullptr;
    TMemo* meReadings = nullptr;

    void FormCreate() {}

protected:
    void resizeEvent(QResizeEvent* event) override;
};
