// Installing model files: joining and hashing parts, and unpacking a tar.gz, in MB/s beside
// `sha256sum` and `tar -xzf` of the same files, with the peak resident memory of each step
// (which must not grow with the file size). Data lives in a private temporary folder.
#include "TessalineTranscription/ModelDownloads/ModelFiles.h"
#include "TessalineTranscription/ModelDownloads/TarGzArchive.h"

#include <benchmark/benchmark.h>
#include <zlib.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdint>
#include <fstream>

using namespace tessaline;

namespace {

constexpr int64_t kMiB = 1 << 20;

// Peak resident memory since the last reset (VmHWM), in MiB.
double peakResidentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}
void resetPeakResident() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Bytes that compress about two to one, made fast.
void fill(std::vector<char>& buffer, uint64_t& state) {
    for (auto& c : buffer) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        c = char('a' + (state & 15));
    }
}

double seconds(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e9;
}

double runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    process.waitForFinished(-1);
    const double elapsed = seconds(timer);
    if (process.exitCode() != 0) qFatal("%s failed", qPrintable(program));
    return elapsed;
}

struct Data {
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/corvella-bench-models-XXXXXX")};
    QString path(const QString& name) const { return dir.filePath(name); }
};

void writeParts(const Data& data, int64_t totalMiB, int count, std::vector<QString>& parts) {
    std::vector<char> chunk(kMiB);
    uint64_t state = 88172645463325252ULL;
    for (int i = 0; i < count; ++i) {
        parts.push_back(data.path(QStringLiteral("model.bin.part%1").arg(i)));
        QFile file(parts.back());
        file.open(QIODevice::WriteOnly);
        for (int64_t m = 0; m < totalMiB / count; ++m) {
            fill(chunk, state);
            file.write(chunk.data(), qint64(chunk.size()));
        }
    }
}

// A tar.gz holding four files of totalMiB / 4 each under "model/".
void writeArchive(const QString& archive, int64_t totalMiB) {
    gzFile out = gzopen(QFile::encodeName(archive).constData(), "wb1");
    auto header = [&](const QByteArray& name, char type, int64_t size) {
        QByteArray block(512, '\0');
        block.replace(0, name.size(), name);
        block.replace(100, 8, QByteArray("0000644").append('\0'));
        block.replace(124, 12, QByteArray::number(qlonglong(size), 8).rightJustified(11, '0').append('\0'));
        block[156] = type;
        block.replace(257, 6, QByteArray("ustar").append('\0'));
        block.replace(148, 8, QByteArray(8, ' '));
        unsigned sum = 0;
        for (char c : block) sum += static_cast<unsigned char>(c);
        block.replace(148, 7, QByteArray::number(sum, 8).rightJustified(6, '0').append('\0'));
        gzwrite(out, block.constData(), 512);
    };
    header("model/", '5', 0);
    std::vector<char> chunk(kMiB);
    uint64_t state = 0x9E3779B97F4A7C15ULL;
    for (int f = 0; f < 4; ++f) {
        header("model/file" + QByteArray::number(f), '0', (totalMiB / 4) * kMiB);
        for (int64_t m = 0; m < totalMiB / 4; ++m) {
            fill(chunk, state);
            gzwrite(out, chunk.data(), unsigned(chunk.size()));
        }
    }
    const QByteArray end(1024, '\0');
    gzwrite(out, end.constData(), unsigned(end.size()));
    gzclose(out);
}

void BM_JoinAndHash(benchmark::State& state) {
    const int64_t totalMiB = state.range(0);
    Data data;
    std::vector<QString> parts;
    writeParts(data, totalMiB, 8, parts);
    double ours = 0, reference = 0, peak = 0;
    for (auto _ : state) {
        // Every byte is read once and written once, as an install does (the parts are kept here).
        resetPeakResident();
        QElapsedTimer timer;
        timer.start();
        ModelFileJoiner joiner(data.path(QStringLiteral("model.bin")));
        for (const auto& part : parts) joiner.append(part);
        benchmark::DoNotOptimize(joiner.finish(std::nullopt));
        ours = seconds(timer);
        peak = peakResidentMiB();
        reference = runTool(QStringLiteral("sha256sum"), {data.path(QStringLiteral("model.bin"))});
    }
    state.counters["MB/s"] = double(totalMiB) * kMiB / 1e6 / ours;
    state.counters["sha256sum_MB/s"] = double(totalMiB) * kMiB / 1e6 / reference;
    state.counters["peak_RSS_MiB"] = peak;
}

void BM_ExtractTarGz(benchmark::State& state) {
    const int64_t totalMiB = state.range(0);
    Data data;
    const QString archive = data.path(QStringLiteral("model.tar.gz"));
    writeArchive(archive, totalMiB);
    double ours = 0, reference = 0, peak = 0;
    for (auto _ : state) {
        const QString ourFolder = data.path(QStringLiteral("ours"));
        const QString toolFolder = data.path(QStringLiteral("tool"));
        QDir(ourFolder).removeRecursively();
        QDir(toolFolder).removeRecursively();
        QDir().mkpath(ourFolder);
        QDir().mkpath(toolFolder);
        resetPeakResident();
        QElapsedTimer timer;
        timer.start();
        TarGzArchive::extract(archive, ourFolder);
        ours = seconds(timer);
        peak = peakResidentMiB();
        reference = runTool(QStringLiteral("tar"), {QStringLiteral("-xzf"), archive, QStringLiteral("-C"), toolFolder});
    }
    state.counters["MB/s"] = double(totalMiB) * kMiB / 1e6 / ours;
    state.counters["tar_MB/s"] = double(totalMiB) * kMiB / 1e6 / reference;
    state.counters["peak_RSS_MiB"] = peak;
    state.counters["archive_MiB"] = double(QFileInfo(archive).size()) / kMiB;
}

BENCHMARK(BM_JoinAndHash)->Arg(64)->Arg(1024)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ExtractTarGz)->Arg(64)->Arg(1024)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
