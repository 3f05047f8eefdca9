// Loads one speech model release with the application's recogniser and prints, as one JSON line,
// what the installer chooses a form by: the median and fastest seconds of a whole transcription of a
// 15 s window of speech-like sound, the resident memory once the release is loaded and has transcribed
// (what the application holds for it), and the joint's top token on every frame with the words
// read. The release folder must carry its digest record, as an installed one does.
//   corvella-model-probe <release-folder> [runs]
#include "TessalineTranscription/ASR/AsrManager.h"
#include "TessalineTranscription/ASR/AsrModels.h"
#include "TessalineTranscription/ASR/JointCandidates.h"
#include "bench/SpeechLikeSound.h"
#include "platform/ml/ModelConfiguration.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <vector>

using namespace tessaline;

namespace {

// "VmRSS:" or "VmHWM:" of this process, in MB.
double residentMB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toDouble() * 1024 / 1e6;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: corvella-model-probe <release-folder> [runs]\n");
        return 2;
    }
    const int runs = std::max(1, args.value(1, QStringLiteral("3")).toInt());
    // The count the application would take on this machine when idle, unless CORVELLA_ML_THREADS says.
    if (qEnvironmentVariableIsEmpty("CORVELLA_ML_THREADS"))
        platform::ml::setIntraOpThreads(platform::ml::threadPolicyFor(platform::ml::usableCores(), 0).threads);
    std::vector<float> window(15 * 16000);
    bench::fillSpeechLike(window, 0, window.size());
    try {
        const AsrModels models = AsrModels::load(args[0], platform::ml::ComputeUnits::cpuOnly);
        AsrManager manager;
        manager.initialize(models);
        // The first transcription pays one-time set-up, as the application's warm-up does.
        manager.transcribe(window, {}, {});
        const double resident = residentMB("VmRSS:");
        std::vector<double> seconds;
        ASRResult read;
        for (int i = 0; i < runs; ++i) {
            const auto start = std::chrono::steady_clock::now();
            read = manager.transcribe(window, {}, {});
            seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(seconds.begin(), seconds.end());
        const JointCandidates candidates = jointCandidates(models, window);
        QJsonArray top;
        for (const auto& frame : candidates.ids) top.append(frame.empty() ? -1 : frame.front());
        // The fastest run as well: on a shared machine it is the one least disturbed.
        const QJsonObject figures{{QStringLiteral("seconds"), seconds[seconds.size() / 2]},
                                  {QStringLiteral("fastest"), seconds.front()},
                                  {QStringLiteral("resident_mb"), resident},
                                  {QStringLiteral("peak_mb"), residentMB("VmHWM:")},
                                  {QStringLiteral("threads"), platform::ml::intraOpThreads()},
                                  {QStringLiteral("text"), read.text},
                                  {QStringLiteral("top"), top}};
        std::printf("%s\n", QJsonDocument(figures).toJson(QJsonDocument::Compact).constData());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "corvella-model-probe: %s\n", error.what());
        return 1;
    }
    return 0;
}
