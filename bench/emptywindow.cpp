// ruvalo_emptywindow: the smallest Qt Widgets program that shows a main
// window, the yardstick for Ruvalo's start-up time.

#include <QApplication>
#include <QMainWindow>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(u"Empty window"_s);
    window.resize(640, 480);
    window.show();
    return app.exec();
}
