#include "app/TGX512_readings_f1.h"

#include "app/Memo.h"

#include <QResizeEvent>

#include <algorithm>

namespace {
constexpr QSize kDesign{564, 421};
}

TGX512_readings_f1::TGX512_readings_f1()
{
    setObjectName("GX512_readings_f1");
    setWindowTitle(QStringLiteral("GX512_readings_f1"));
    setAttribute(Qt::WA_QuitOnClose, false); // closing it only hides it

    meTmpMemoForDevelMsgs = new TMemo(this);
    meTmpMemoForDevelMsgs->setObjectName("meTmpMemoForDevelMsgs");
    meTmpMemoForDevelMsgs->add(QStringLiteral("meTmpMemoForDevelMsgs"));
    meReadings = new TMemo(this);
    meReadings->setObjectName("meReadings");
    meReadings->add(QStringLiteral("meReadings"));
    for (TMemo* me : {meTmpMemoForDevelMsgs, meReadings}) {
        me->setReadOnly(false); // the user may edit them; the program's lines go on coming
        me->KeepNewestLines(kiDisplayMemoLines);
    }

    setGeometry(112, 170, kDesign.width(), kDesign.height());
    FormCreate();
}

void TGX512_readings_f1::resizeEvent(QResizeEvent* event)
{
    // As designed, the readings memo keeps its height at the bottom and the developer memo
    // takes the rest; in a window too short for that, the two share the height evenly.
    const QSize sz = event->size();
    const int iWidth = sz.width() - 16;
    const int iFree = std::max(0, sz.height() - 32 - 10 - 18);
    const int iReadingsHeight = std::min(163, iFree / 2);
    meTmpMemoForDevelMsgs->setGeometry(8, 32, iWidth, iFree - iReadingsHeight);
    meReadings->setGeometry(8, 32 + iFree - iReadingsHeight + 10, iWidth, iReadingsHeight);
}
