#include <QCoreApplication>
#include <gmock/gmock.h>

#include "support/TestSupport.h"

int main(int argc, char** argv) {
    testsupport::PrivateProcessHome home;
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return home.exitCode(testsupport::runAllTests());
}
