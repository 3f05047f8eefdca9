#include "TessalineUtils/UnreadableFile.h"
#include "support/TestSupport.h"
#include "support/ToldUnreadable.h"

#include <gtest/gtest.h>
#include <QThread>

using tessaline::UnreadableFile::Notices;

// A file kept aside before anyone shows notices (early in the launch) waits for the first one to take it;
// once someone listens, each notice reaches it once, on the main thread, from whichever thread told it.
TEST(UnreadableFileNotices, EachNoticeIsToldOnceWhetherOrNotAnyoneListensYet) {
    Notices& notices = Notices::shared();
    notices.takeUntold();
    tessaline::UnreadableFile::tell("early");
    tessaline::UnreadableFile::tell("also early");
    QCoreApplication::processEvents();
    EXPECT_EQ(notices.takeUntold(), (QStringList{"early", "also early"}));
    EXPECT_TRUE(notices.takeUntold().isEmpty());

    testsupport::ToldUnreadable told;
    QThread* receivedOn = nullptr;
    const auto check = QObject::connect(&notices, &Notices::told, [&] { receivedOn = QThread::currentThread(); });
    std::unique_ptr<QThread> worker(QThread::create([] { tessaline::UnreadableFile::tell("from a worker"); }));
    worker->start();
    worker->wait();
    tessaline::UnreadableFile::tell("from the main thread");
    EXPECT_EQ(receivedOn, nullptr) << "told later, never inside the call";
    EXPECT_EQ(told.take(), (QStringList{"from a worker", "from the main thread"}));
    QObject::disconnect(check);
    EXPECT_EQ(receivedOn, QCoreApplication::instance()->thread());
    EXPECT_TRUE(notices.takeUntold().isEmpty());
}
