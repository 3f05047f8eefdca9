// Runs one model download in its own process: models root, server address and store file as arguments.
#include "FileInstallStore.h"

#include "TessalineTranscription/ModelDownloads/ModelDownloadManager.h"

#include <QCoreApplication>

using namespace tessaline;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) return 2;
    auto store = std::make_shared<FileInstallStore>(args[3]);
    ModelDownloadConfiguration configuration(args[2], QStringLiteral("v4"), store, nullptr);
    ModelDownloadManager manager(configuration,
                                 ModelInstaller(args[1], store, QStringLiteral("v4"), QStringLiteral("1 (1)")));
    int code = 1;
    manager.onStateChange = [&](const ModelDownloadManager::DownloadState& state) {
        if (state.kind == ModelDownloadManager::DownloadState::Kind::downloading) return;
        code = state.kind == ModelDownloadManager::DownloadState::Kind::completed ? 0 : 1;
        app.exit(code);
    };
    manager.startDownload(ModelDownloadManager::NetworkPolicy::userRequested);
    return app.exec();
}
