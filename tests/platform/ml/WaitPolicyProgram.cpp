// A program that starts like the application: Qt's core library brings OpenMP in before main(). It
// prints the name the system knows it by.
#include <QCoreApplication>
#include <QFile>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QFile comm(QStringLiteral("/proc/self/comm"));
    if (comm.open(QIODevice::ReadOnly)) std::printf("name %s", comm.readAll().constData());
    for (int i = 1; i < argc; ++i) std::printf("argument %s\n", argv[i]);
    return 0;
}
