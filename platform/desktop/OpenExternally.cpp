#include "platform/desktop/OpenExternally.h"

#include "TessalineUtils/OutsidePrograms.h"

#include <QDesktopServices>
#include <QPointer>
#include <QProcess>
#include <QUrl>

#include <memory>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// An address without a scheme could pass for one of the opener's options.
bool canBeOpened(const QUrl& url) {
    return url.isLocalFile() || !url.scheme().isEmpty();
}

void prepareOpener(QProcess& opener, const QUrl& url) {
    opener.setProgram(QStringLiteral("xdg-open"));
    opener.setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
    opener.setStandardInputFile(QProcess::nullDevice());
    opener.setStandardOutputFile(QProcess::nullDevice());
    opener.setStandardErrorFile(QProcess::nullDevice());
}

}  // namespace

bool openExternally(const QUrl& url) {
    // With the environment as it was started, the desktop's own way (a portal when sandboxed, and the
    // handlers a test installs) hands it that environment.
    if (!tessaline::OutsidePrograms::environmentChanged()) return QDesktopServices::openUrl(url);
    if (!canBeOpened(url)) return false;
    QProcess opener;
    prepareOpener(opener, url);
    return tessaline::OutsidePrograms::startDetached(opener);
}

void openExternally(const QUrl& url, QObject* context, std::function<void(bool opened)> answered) {
    if (!canBeOpened(url)) return answered(false);
    // Owned by no one, so that the application's end does not end it: it goes once it has ended. In a
    // session of its own, as a detached start would be, a signal to the application's group spares it.
    auto* opener = new QProcess;
    prepareOpener(*opener, url);
    opener->setProcessEnvironment(tessaline::OutsidePrograms::startingEnvironment());
    opener->setChildProcessModifier([] { ::setsid(); });
    auto answer = std::make_shared<std::function<void(bool)>>(std::move(answered));
    const QPointer<QObject> asker(context);
    const auto end = [opener, asker, answer](bool opened) {
        if (asker && *answer) std::exchange(*answer, nullptr)(opened);
        opener->deleteLater();
    };
    QObject::connect(opener, &QProcess::finished, opener, [end](int code, QProcess::ExitStatus status) {
        end(status == QProcess::NormalExit && code == 0);
    });
    QObject::connect(opener, &QProcess::errorOccurred, opener, [end](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) end(false);
    });
    opener->start();
}

}  // namespace platform
