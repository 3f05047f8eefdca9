#pragma once

#include "TessalineUtils/UnreadableFile.h"

#include <QCoreApplication>
#include <QStringList>
#include <utility>

namespace testsupport {

// What stores tell the user about files they kept aside, while this lives (it listens as the menu does).
class ToldUnreadable {
public:
    ToldUnreadable() {
        connection_ =
            QObject::connect(&tessaline::UnreadableFile::Notices::shared(), &tessaline::UnreadableFile::Notices::told,
                             [this](const QString& notice) { told_ << notice; });
    }
    ~ToldUnreadable() { QObject::disconnect(connection_); }
    ToldUnreadable(const ToldUnreadable&) = delete;
    ToldUnreadable& operator=(const ToldUnreadable&) = delete;

    // What was told since the last call, once the notices on their way have arrived.
    QStringList take() {
        QCoreApplication::processEvents();
        return std::exchange(told_, {});
    }

private:
    QMetaObject::Connection connection_;
    QStringList told_;
};

}  // namespace testsupport
