#pragma once

// A loopback model server (model_server.py) over a folder the test fills, and the tiny test networks
// published on it as the server publishes real releases.

#include "../ModelDownloads/TarBuilder.h"

#include "TessalineTranscription/ASR/AsrModels.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>

namespace modelserver {

inline QString sha(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

inline void writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(data);
}

class ModelServer {
public:
    ModelServer() {
        QDir().mkpath(root());
        server_.setProgram(QStringLiteral("/usr/bin/python3"));
        server_.setArguments({QStringLiteral(CORVELLA_MODEL_SERVER_SCRIPT), root()});
        server_.start();
        server_.waitForReadyRead(20000);
        port_ = server_.readLine().trimmed().toInt();
    }
    ~ModelServer() {
        server_.kill();
        server_.waitForFinished();
    }
    QString root() const { return dir_.filePath("served"); }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    bool running() const { return port_ > 0; }
    void put(const QString& path, const QByteArray& data) const { writeFile(root() + '/' + path, data); }
    void behave(const QJsonObject& behaviour) const {
        writeFile(root() + "/_behaviour.json", QJsonDocument(behaviour).toJson());
    }
    QStringList requests() const {
        return QString::fromUtf8(readAll(root() + "/_requests.log")).split(u'\n', Qt::SkipEmptyParts);
    }
    int count(const QString& fileName) const {
        const QStringList all = requests();
        return int(std::count_if(all.begin(), all.end(),
                                 [&](const QString& r) { return r.section(u' ', 0, 0).endsWith('/' + fileName); }));
    }
    void clearLog() const { QFile::remove(root() + "/_requests.log"); }

private:
    QTemporaryDir dir_;
    QProcess server_;
    int port_ = 0;
};

// Adds one file to a manifest's list and puts it on the server under `folder`.
class Publication {
public:
    Publication(const ModelServer& server, QString folder) : server_(server), folder_(std::move(folder)) {}
    void add(const QString& name, const QByteArray& data, bool upperCaseDigest = false) {
        server_.put(folder_ + '/' + name, data);
        const QString digest = upperCaseDigest ? sha(data).toUpper() : sha(data);
        files_.append(QJsonObject{{"name", name}, {"size", data.size()}, {"sha256", digest}});
        total_ += data.size();
    }
    // A file split into `count` numbered parts, with the joined file's digest.
    void addSplit(const QString& name, const QByteArray& data, int count) {
        const qsizetype size = data.size() / count + 1;
        for (int i = 0; i < count; ++i) add(name + ".part" + QString::number(i), data.mid(i * size, size));
        joined_.append(QJsonObject{{"name", name}, {"size", data.size()}, {"sha256", sha(data)}});
    }
    QByteArray manifest(const QString& version) const {
        QJsonObject object{{"version", version}, {"totalSize", total_}, {"files", files_}};
        if (!joined_.isEmpty()) object.insert("joined", joined_);
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    }

private:
    const ModelServer& server_;
    QString folder_;
    QJsonArray files_, joined_;
    qint64 total_ = 0;
};

// A network folder as the server ships it: a tar.gz archive of the folder.
inline QByteArray networkArchive(const QString& release, const QString& network) {
    return TarBuilder().tree(release + '/' + network, network.toUtf8()).end().gz();
}

// The tiny recogniser of `models` published as `version`: the networks as tar.gz archives (the
// encoder in three parts), the vocabulary as a plain file, and the manifest under the pinned folder "v4".
inline QByteArray publishRelease(const ModelServer& server, const QString& models,
                                 const QString& version = QStringLiteral("4.0")) {
    using namespace tessaline;
    const QString release = models + "/parakeet-ultra-coreml";
    Publication publication(server, version);
    publication.add(ModelNames::ASR::vocabularyFile, readAll(release + '/' + ModelNames::ASR::vocabularyFile), true);
    for (const auto& network : {ModelNames::ASR::encoderFile, ModelNames::ASR::decoderFile, ModelNames::ASR::jointFile,
                                ModelNames::ASR::preprocessorFile}) {
        const QByteArray archive = networkArchive(release, network);
        if (network == ModelNames::ASR::encoderFile)
            publication.addSplit(network + ".tar.gz", archive, 3);
        else
            publication.add(network + ".tar.gz", archive, true);
    }
    const QByteArray manifest = publication.manifest(version);
    server.put("v4/metadata.json", manifest);
    return manifest;
}

// The tiny Japanese networks of `models` on the model host: the networks as tar.gz archives and
// the vocabulary in two parts. Returns the manifest, whose digest a downloader must pin.
inline QByteArray publishJapanese(const ModelServer& server, const QString& models) {
    const QString release = models + "/parakeet-0.6b-ja-coreml";
    Publication publication(server, QStringLiteral("parakeet-0.6b-ja-coreml"));
    for (const char* network : {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "CtcDecoder.mlmodelc"})
        publication.add(QString::fromLatin1(network) + ".tar.gz",
                        networkArchive(release, QString::fromLatin1(network)));
    publication.addSplit(QStringLiteral("vocab.json"), readAll(release + "/vocab.json"), 2);
    const QByteArray manifest = publication.manifest(QStringLiteral("1.0"));
    server.put("parakeet-0.6b-ja-coreml/metadata.json", manifest);
    return manifest;
}

}  // namespace modelserver
