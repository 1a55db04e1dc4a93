#include "app/TGX512_readings_f1.h"

#include "app/Anchors.h"
#include "app/Memo.h"

#include <QResizeEvent>

namespace {
constexpr QSize kDesign{564, 421};
}

TGX512_readings_f1::TGX512_readings_f1() : m_anchors(std::make_unique<TAnchors>(kDesign))
{
    setObjectName("GX512_readings_f1");
    setWindowTitle("GX512_readings_f1");
    setAttribute(Qt::WA_QuitOnClose, false); // closing it only hides it

    meTmpMemoForDevelMsgs = new TMemo(this);
    meTmpMemoForDevelMsgs->setObjectName("meTmpMemoForDevelMsgs");
    meTmpMemoForDevelMsgs->setPlaceholderText("meTmpMemoForDevelMsgs");
    meTmpMemoForDevelMsgs->add("meTmpMemoForDevelMsgs");
    meReadings = new TMemo(this);
    meReadings->setObjectName("meReadings");
    meReadings->setPlaceholderText("meReadings");
    meReadings->add("meReadings");

    m_anchors->Place(meTmpMemoForDevelMsgs, {8, 32, 548, 198}, akLeft | akTop | akRight | akBottom);
    m_anchors->Place(meReadings, {8, 240, 548, 163}, akLeft | akRight | akBottom);

    setGeometry(112, 170, kDesign.width(), kDesign.height());
    FormCreate();
}

TGX512_readings_f1::~TGX512_readings_f1() = default;

void TGX512_readings_f1::resizeEvent(QResizeEvent* event)
{
    m_anchors->Apply(event->size());
}
