// The floor of the program's resident memory: a bare Qt Widgets program with three windows
// that show text, of the sizes of the program's three windows at their defaults, and
// nothing else.
//
//   build/bench/bare_windows

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QPlainTextEdit main, readings;
    main.setPlainText(QStringLiteral("the main window"));
    main.setGeometry(10, 10, 700, 480);
    readings.setPlainText(QStringLiteral("the readings window"));
    readings.setGeometry(660, 150, 320, 240);
    QLabel graph(QStringLiteral("the graph window"));
    graph.setGeometry(216, 400, 730, 248);
    main.show();
    readings.show();
    graph.show();
    return app.exec();
}
