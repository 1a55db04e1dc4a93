// The floor of the program's resident memory: a bare Qt Widgets program with three windows
// that show text, as many as the program shows, and nothing else.
//
//   build/bench/bare_windows

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QPlainTextEdit main, readings;
    main.setPlainText("the main window");
    readings.setPlainText("the readings window");
    QLabel graph("the graph window");
    main.show();
    readings.show();
    graph.show();
    return app.exec();
}
