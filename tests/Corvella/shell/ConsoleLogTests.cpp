#include "Corvella/shell/ConsoleLog.h"
#include "TessalineTranscription/ASR/AsrModels.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <QTemporaryFile>
#include <cstdio>

using namespace corvella;

// A model load quiets descriptor 2 for seconds; the application's own lines logged meanwhile, on
// any thread, must still arrive, and the runtime's chatter must not.
TEST(ConsoleLog, LinesLoggedWhileAModelLoadQuietsStandardErrorStillArrive) {
    QTemporaryFile console;
    ASSERT_TRUE(console.open());
    std::fflush(stderr);
    const int started = ::dup(STDERR_FILENO);
    ::dup2(console.handle(), STDERR_FILENO);
    {
        const ConsoleLog log;
        {
            const tessaline::StandardErrorSilencer quiet;
            qInfo("logged while a model loads");
            std::fputs("runtime chatter\n", stderr);
            std::fflush(stderr);
        }
        qInfo("logged after it");
    }
    qInfo("logged once the console log is gone");
    std::fflush(stderr);
    ::dup2(started, STDERR_FILENO);
    ::close(started);

    console.seek(0);
    const QByteArray written = console.readAll();
    EXPECT_TRUE(written.contains("logged while a model loads\n")) << written.constData();
    EXPECT_TRUE(written.contains("logged after it\n"));
    EXPECT_TRUE(written.contains("logged once the console log is gone")) << "the earlier handler is back";
    EXPECT_FALSE(written.contains("runtime chatter"));
}
