#include "Corvella/settings/CaptureActionsModel.h"

#include "platform/pasteboard/Pasteboard.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

namespace corvella {

CaptureActionsModel::CaptureActionsModel(QObject* parent) : QObject(parent) {}

QString CaptureActionsModel::programText(const QString& applicationPath, const QString& foundOnPath) {
    const QFileInfo app(applicationPath);
    if (!foundOnPath.isEmpty() && QFileInfo(foundOnPath).canonicalFilePath() == app.canonicalFilePath())
        return app.fileName();
    return applicationPath.contains(u' ') ? u'\'' + applicationPath + u'\'' : applicationPath;
}

QVariantList CaptureActionsModel::actions() const {
    const QString path = QCoreApplication::applicationFilePath();
    const QString program = programText(path, QStandardPaths::findExecutable(QFileInfo(path).fileName()));
    const auto action = [&](const QString& title, const QString& arguments) {
        return QVariantMap{{QStringLiteral("title"), title},
                           {QStringLiteral("shown"), QStringLiteral("corvella ") + arguments},
                           {QStringLiteral("command"), program + u' ' + arguments}};
    };
    return {action(tr("Start dictating"), QStringLiteral("--start-dictation")),
            action(tr("Start recording"), QStringLiteral("--start-recording")),
            action(tr("Add a note"), QStringLiteral("--capture-note \"%1\"").arg(tr("text"))),
            action(tr("Add a to-do"), QStringLiteral("--add-task \"%1\"").arg(tr("title"))),
            action(tr("Search notes"), QStringLiteral("--search-notes \"%1\"").arg(tr("words")))};
}

QString CaptureActionsModel::busInterface() const {
    return QStringLiteral("com.corvella.app.Intents");
}

void CaptureActionsModel::copy(const QString& command) const {
    platform::Pasteboard::general().setString(command);
}

}  // namespace corvella
