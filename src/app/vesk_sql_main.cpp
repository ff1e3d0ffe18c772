#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("vesk_sql");
    QMainWindow window;
    window.setWindowTitle("VESK SQL");
    window.resize(800, 600);
    window.show();
    return app.exec();
}
