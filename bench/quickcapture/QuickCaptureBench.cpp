// Page text and meta tags on pages of 1 to 8 M characters (ordinary and hostile), canonical keys over
// 10,000 notes' links, and the browser bridge answering 100 captures.
#include "Corvella/library/NotesLibrary.h"
#include "Corvella/quickcapture/BrowserCaptureHost.h"
#include "Corvella/quickcapture/HTMLText.h"
#include "Corvella/quickcapture/LinkClassification.h"
#include "TessalineUtils/Clock.h"
#include "TessalineUtils/Preferences.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <thread>

namespace {

QString benchPage(qsizetype bytes, bool hostile) {
    QString page = QStringLiteral(
        "<html><head><title>A page</title><meta property=\"og:title\" content=\"T\">"
        "</head><body><nav>Home About</nav><article>");
    const QString paragraph =
        hostile ? QStringLiteral("<form <!-- <br <meta <title <script <article ")
                : QStringLiteral("<p>Some ordinary prose with <a href=\"/x\">a link</a> and <b>bold</b> words.</p>\n");
    while (page.size() < bytes) page += paragraph;
    return page;
}

void BM_PageText(benchmark::State& state) {
    const QString page = benchPage(state.range(0) * 1024 * 1024, state.range(1) != 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(corvella::plainTextFromHTML(page));
        benchmark::DoNotOptimize(corvella::metaTags(page));
    }
    state.SetBytesProcessed(state.iterations() * page.size() * 2);
    state.SetLabel(state.range(1) ? "hostile" : "ordinary");
}
BENCHMARK(BM_PageText)->ArgsProduct({{1, 2, 4, 8}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_CanonicalKeys10k(benchmark::State& state) {
    QList<QUrl> links;
    for (int i = 0; i < 10000; ++i)
        links << QUrl(QStringLiteral("https://www.example%1.com/articles/%2/?utm_source=x&id=%2&ref=home#top")
                          .arg(i % 50)
                          .arg(i));
    for (auto _ : state)
        for (const QUrl& link : links) benchmark::DoNotOptimize(corvella::ClassifiedLink::canonicalKey(link));
    state.SetItemsProcessed(state.iterations() * links.size());
}
BENCHMARK(BM_CanonicalKeys10k)->Unit(benchmark::kMillisecond);

void BM_Bridge100Captures(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir root;
        tessaline::ManualClock clock;
        tessaline::Preferences prefs(root.path() + QStringLiteral("/prefs.ini"));
        corvella::NotesLibrary library(corvella::NoteStore{root.path() + QStringLiteral("/Notes"), false},
                                       corvella::NotesLocation::local,
                                       corvella::NotesLibrary::Environment{&clock, &prefs, {}});
        QByteArray input;
        for (int i = 0; i < 100; ++i) {
            const QByteArray body = QStringLiteral(R"({"type":"capture.create","capture":{"sourceKind":"browser",)"
                                                   R"("title":"Page %1","selectedText":"Words of capture %1"}})")
                                        .arg(i)
                                        .toUtf8();
            const quint32 length = quint32(body.size());
            input += QByteArray(reinterpret_cast<const char*>(&length), 4) + body;
        }
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) state.SkipWithError("no pipes");
        std::thread writer([&] {
            ::write(in[1], input.constData(), size_t(input.size()));
            ::close(in[1]);
        });
        std::thread reader([&] {
            char sink[65536];
            while (::read(out[0], sink, sizeof sink) > 0) {
            }
        });
        corvella::BrowserCaptureHost host(library, clock);
        state.ResumeTiming();
        host.serve(in[0], out[1]);
        state.PauseTiming();
        ::close(out[1]);
        writer.join();
        reader.join();
        ::close(in[0]);
        ::close(out[0]);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_Bridge100Captures)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
