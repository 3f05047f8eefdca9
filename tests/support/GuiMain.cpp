#include <QApplication>
#include <gmock/gmock.h>

#include "support/TestSupport.h"

int main(int argc, char** argv) {
    testsupport::PrivateProcessHome home;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int code = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleMock(&argc, argv);
        code = home.exitCode(testsupport::runAllTests());
    }
    return home.end(code);
}
