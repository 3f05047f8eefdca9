// A program that starts like the application: Qt's core library brings OpenMP in before main(). It
// prints what its own lookup of the wait policy answers, and the wait variables a program it starts sees.
#include <QCoreApplication>
#include <QProcess>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const char* policy = std::getenv("OMP_WAIT_POLICY");
    std::printf("own OMP_WAIT_POLICY=%s\n", policy ? policy : "(unset)");
    QProcess child;
    child.start(QStringLiteral("/usr/bin/env"), {});
    if (!child.waitForFinished(10000)) return 1;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n'))
        if (line.startsWith("OMP_WAIT_POLICY=") || line.startsWith("GOMP_SPINCOUNT=")) std::printf("child %s\n", line.constData());
    return 0;
}
