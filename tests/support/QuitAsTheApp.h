#pragma once

#include "TessalineUtils/QuitSequence.h"

#include <QCoreApplication>
#include <QTimer>

namespace testsupport {

// Quits as the application does: the quit's steps run with the event loop running, the loop ends, and from
// then on nothing more is dispatched. Going, it forgets the quit, for the next test.
class QuitAsTheApp {
public:
    QuitAsTheApp() = default;
    QuitAsTheApp(const QuitAsTheApp&) = delete;
    QuitAsTheApp& operator=(const QuitAsTheApp&) = delete;
    ~QuitAsTheApp() { tessaline::QuitSequence::resetForTests(); }
    void operator()() const {
        QTimer::singleShot(0, QCoreApplication::instance(),
                           [] { tessaline::QuitSequence::quit(QStringLiteral("asked by the test")); });
        QCoreApplication::exec();
        tessaline::QuitSequence::closeEventLoop();
    }
};

}  // namespace testsupport
