// The floor of the headless program's resident memory: a bare Qt Gui program (no widget)
// that does the same work at the same cadence as bare_poller (a GET, a decode and an
// appended line every 18 s; every 80th read a scroll of a 700 x 200 picture with two
// caption lines drawn into it, its JPEG encode and save), driven by a QTimer in Qt's event
// loop, and nothing else.
//
//   build/bench/bare_gui URL FILE IMAGE

#include "BareFloors.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <curl/curl.h>

#include <cstdio>
#include <cstring>
#include <ctime>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: bare_gui URL FILE IMAGE\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const std::string sURL = argv[1], sLog = argv[2], sImage = argv[3];
    QImage picture(TBareChart::kiWidth, TBareChart::kiHeight, QImage::Format_RGB32);
    picture.fill(Qt::white);
    long liRead = 0;
    auto read = [&] {
        TBareReading udr;
        if (boBareDecode(sBareGet(sURL), kiBenchFmtLine, udr)) {
            char acLine[96];
            std::snprintf(acLine, sizeof acLine, "%ld,0,255,%04d,%4d,%04d,%4d,%d,%5ld",
                          long(std::time(nullptr)), udr.aiValue[0], udr.aiValue[1], udr.aiValue[2],
                          udr.aiValue[3], int(udr.boDigital), liRead * 3);
            boBareAppendLine(sLog, acLine);
            for (int i = 0; i < 4; ++i)
                picture.setPixel(TBareChart::kiWidth - 1, 100 + udr.aiValue[i] % 100, 0xff00c000u);
        }
        if (liRead++ % 80 != 0)
            return;
        {
            QPainter p(&picture);
            p.fillRect(0, 0, TBareChart::kiWidth, 30, Qt::white);
            p.drawText(2, 12, QDateTime::currentDateTime().toString());
            p.drawText(2, 26, QStringLiteral("a second caption line"));
        }
        boBareWriteAndRename(sImage, BareEncode(picture.constBits(), picture.width(), picture.height(),
                                                int(picture.bytesPerLine())));
        for (int y = 0; y < picture.height(); ++y) {
            auto* pRow = reinterpret_cast<std::uint32_t*>(picture.scanLine(y));
            std::memmove(pRow, pRow + 1, std::size_t(picture.width() - 1) * sizeof(std::uint32_t));
        }
    };
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, read);
    timer.start(18'000);
    read();
    return app.exec();
}
