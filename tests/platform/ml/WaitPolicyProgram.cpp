// A program that starts like the application: Qt's core library brings OpenMP in before main().
#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return 0;
}
