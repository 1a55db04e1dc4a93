#pragma once
// The readings window: one line per successful read, and the developer-message memo.

#include <QWidget>

#include <memory>

class TMemo;
class TAnchors;

class TGX512_readings_f1 : public QWidget {
    Q_OBJECT
public:
    TGX512_readings_f1();
    ~TGX512_readings_f1() override;

    TMemo* meTmpMemoForDevelMsgs = nullptr;
    TMemo* meReadings = nullptr;

    void FormCreate() {}

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::unique_ptr<TAnchors> m_anchors;
};
