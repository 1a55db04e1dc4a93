// The floor of the windowed program's CPU time: a bare Qt Widgets program with three windows
// of the program's sizes at their defaults, doing the same work at the same cadence as the
// windowed program: a label of the cycle count set every 6 s; every 18 s a GET, a decode, an
// appended line synced with fdatasync, the line added to three memos (a log, a buffer and the
// readings), the page's lines put in a fourth, a pixel column set in a 700 x 200 picture
// shown in the third window; every 80th read the picture scrolled and saved as a JPEG.
// Nothing else: none of the program's code.
//
//   build/bench/bare_widgets [--lean] URL FILE IMAGE
//
// The memos are QPlainTextEdit, bounded to 1000 lines; with --lean they are bare views
// over a bounded list of lines that scroll by copying their pixels and draw only the new
// line.

#include "BareFloors.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <curl/curl.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

constexpr int kiLines = 1000;

// A memo: lines added at the end, or all of them replaced.
class TBareMemo {
public:
    virtual ~TBareMemo() = default;
    virtual QWidget* w() = 0;
    virtual void Add(const QString& s) = 0;
    virtual void Set(const QStringList& ls) = 0;
};

class TTextMemo : public TBareMemo {
public:
    explicit TTextMemo(QWidget* parent) : m_e(parent)
    {
        m_e.setLineWrapMode(QPlainTextEdit::NoWrap);
        m_e.setUndoRedoEnabled(false);
        m_e.setMaximumBlockCount(kiLines);
    }
    QWidget* w() override { return &m_e; }
    void Add(const QString& s) override { m_e.appendPlainText(s); }
    void Set(const QStringList& ls) override { m_e.setPlainText(ls.join(QLatin1Char('\n'))); }

private:
    QPlainTextEdit m_e;
};

// The lean view: rows of one line each, the newest at the foot.
class TLeanView : public QAbstractScrollArea {
public:
    explicit TLeanView(QWidget* parent) : QAbstractScrollArea(parent)
    {
        viewport()->setBackgroundRole(QPalette::Base);
        viewport()->setAutoFillBackground(true);
    }
    void Add(const QString& s)
    {
        m_ls << s;
        const bool boDrop = m_ls.size() > kiLines;
        if (boDrop)
            m_ls.removeFirst();
        QScrollBar* sb = verticalScrollBar();
        const bool boAtBottom = sb->value() == sb->maximum();
        Range();
        if (boDrop)
            viewport()->scroll(0, -h());
        else if (boAtBottom)
            sb->setValue(sb->maximum());
        viewport()->update(0, y(int(m_ls.size()) - 1), viewport()->width(), h());
    }
    void Set(const QStringList& ls)
    {
        for (int i = 0; i < int(ls.size()); ++i)
            if (i >= m_ls.size() || m_ls[i] != ls[i])
                viewport()->update(0, y(i), viewport()->width(), h());
        m_ls = ls;
        Range();
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QPainter p(viewport());
        const int iTop = verticalScrollBar()->value();
        for (int i = std::max(0, iTop + e->rect().top() / h());
             i <= std::min(int(m_ls.size()) - 1, iTop + e->rect().bottom() / h()); ++i)
            p.drawText(4, y(i) + fontMetrics().ascent(), m_ls[i]);
    }
    void scrollContentsBy(int, int dy) override { viewport()->scroll(0, dy * h()); }
    void resizeEvent(QResizeEvent*) override { Range(); }

private:
    int h() const { return fontMetrics().height(); }
    int y(int i) const { return (i - verticalScrollBar()->value()) * h(); }
    void Range()
    {
        const int nShown = std::max(1, viewport()->height() / h());
        verticalScrollBar()->setPageStep(nShown);
        verticalScrollBar()->setRange(0, std::max(0, int(m_ls.size()) - nShown));
    }
    QStringList m_ls;
};

class TLeanMemo : public TBareMemo {
public:
    explicit TLeanMemo(QWidget* parent) : m_v(parent) {}
    QWidget* w() override { return &m_v; }
    void Add(const QString& s) override { m_v.Add(s); }
    void Set(const QStringList& ls) override { m_v.Set(ls); }

private:
    TLeanView m_v;
};

// The picture, shown as it is.
class TPictureView : public QWidget {
public:
    TPictureView(QWidget* parent, const QImage& im) : QWidget(parent), m_im(im) {}

protected:
    void paintEvent(QPaintEvent* e) override { QPainter(this).drawImage(e->rect(), m_im, e->rect()); }

private:
    const QImage& m_im;
};

} // namespace

int main(int argc, char** argv)
{
    const bool boLean = argc > 1 && std::strcmp(argv[1], "--lean") == 0;
    if (argc != 4 + int(boLean)) {
        std::fprintf(stderr, "usage: bare_widgets [--lean] URL FILE IMAGE\n");
        return 2;
    }
    QApplication app(argc, argv);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const std::string sURL = argv[1 + int(boLean)], sLog = argv[2 + int(boLean)],
                      sImage = argv[3 + int(boLean)];

    QWidget main, readings, graph;
    main.setGeometry(10, 10, 812, 429);
    readings.setGeometry(112, 170, 564, 421);
    graph.setGeometry(71, 179, 730, 248);
    auto memo = [&](QWidget* parent, int x, int y, int w, int h) -> std::unique_ptr<TBareMemo> {
        std::unique_ptr<TBareMemo> me;
        if (boLean)
            me = std::make_unique<TLeanMemo>(parent);
        else
            me = std::make_unique<TTextMemo>(parent);
        me->w()->setGeometry(x, y, w, h);
        return me;
    };
    auto meLog = memo(&main, 10, 219, 390, 130), meBuffer = memo(&main, 419, 219, 378, 130),
         meRaw = memo(&main, 10, 360, 787, 117), meDevel = memo(&readings, 8, 32, 548, 198),
         meReadings = memo(&readings, 8, 240, 548, 163);
    meDevel->Add(QStringLiteral("Watch this memo for error messages"));
    QLabel laCycles(QStringLiteral("Cycles: 0"), &main);
    laCycles.move(10, 10);
    laCycles.resize(200, 16);
    QImage picture(TBareChart::kiWidth, TBareChart::kiHeight, QImage::Format_RGB32);
    picture.fill(Qt::white);
    TPictureView imGraph(&graph, picture);
    imGraph.setGeometry(8, 16, TBareChart::kiWidth, TBareChart::kiHeight);
    main.show();
    readings.show();
    graph.show();

    long liCycle = 0, liRead = 0;
    auto cycle = [&] {
        laCycles.setText(QStringLiteral("Cycles: %1").arg(++liCycle));
        if (liCycle % 3 != 1)
            return;
        const std::string sPage = sBareGet(sURL);
        QStringList lsPage =
            QString::fromLatin1(sPage.data(), qsizetype(sPage.size())).split(QLatin1Char('\n'));
        meRaw->Set(lsPage);
        TBareReading udr;
        if (boBareDecode(sPage, kiBenchFmtLine, udr)) {
            char acLine[96];
            std::snprintf(acLine, sizeof acLine, "%ld,0,255,%04d,%4d,%04d,%4d,%d,%5ld",
                          long(std::time(nullptr)), udr.aiValue[0], udr.aiValue[1], udr.aiValue[2],
                          udr.aiValue[3], int(udr.boDigital), liCycle);
            boBareAppendLineSynced(sLog, acLine);
            const QString sLine = QString::fromLatin1(acLine);
            meLog->Add(sLine);
            meBuffer->Add(sLine);
            meReadings->Add(sLine);
            for (int i = 0; i < 4; ++i)
                picture.setPixel(TBareChart::kiWidth - 1, 100 + udr.aiValue[i] % 100, 0xff00c000u);
            imGraph.update(TBareChart::kiWidth - 1, 0, 1, TBareChart::kiHeight);
        }
        if (liRead++ % 80 != 0)
            return;
        boBareWriteAndRename(sImage, BareEncode(picture.constBits(), picture.width(), picture.height(),
                                                int(picture.bytesPerLine())));
        for (int y = 0; y < picture.height(); ++y) {
            auto* pRow = reinterpret_cast<std::uint32_t*>(picture.scanLine(y));
            std::memmove(pRow, pRow + 1, std::size_t(picture.width() - 1) * sizeof(std::uint32_t));
        }
        imGraph.update();
    };
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, cycle);
    timer.start(6'000);
    cycle();
    return app.exec();
}
