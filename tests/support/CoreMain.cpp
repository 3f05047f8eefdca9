#include <QCoreApplication>
#include <gmock/gmock.h>

#include "support/TestSupport.h"

int main(int argc, char** argv) {
    testsupport::PrivateProcessHome home;
    int code = 0;
    {
        QCoreApplication app(argc, argv);
        ::testing::InitGoogleMock(&argc, argv);
        code = home.exitCode(testsupport::runAllTests());
    }
    return home.end(code);
}
