#include "TessalineUtils/OutsidePrograms.h"

#include <QMutex>
#include <QProcess>

#include <optional>

namespace tessaline::OutsidePrograms {

namespace {

QMutex keptLock;
std::optional<QProcessEnvironment>& kept() {
    static std::optional<QProcessEnvironment> environment;
    return environment;
}

}  // namespace

void keepStartingEnvironment() {
    QMutexLocker hold(&keptLock);
    if (!kept()) kept() = QProcessEnvironment::systemEnvironment();
}

QProcessEnvironment startingEnvironment() {
    QMutexLocker hold(&keptLock);
    return kept() ? *kept() : QProcessEnvironment::systemEnvironment();
}

bool environmentChanged() {
    QMutexLocker hold(&keptLock);
    return kept() && *kept() != QProcessEnvironment::systemEnvironment();
}

bool startDetached(QProcess& process) {
    process.setProcessEnvironment(startingEnvironment());
    return process.startDetached();
}

}  // namespace tessaline::OutsidePrograms
