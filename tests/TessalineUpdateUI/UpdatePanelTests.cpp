#include "TessalineUpdateUI/UpdatePanelModel.h"
#include "TessalineUpdateUI/UpdatePanelWindowController.h"

#include <gtest/gtest.h>
#include "TessalineUpdate/MemoryUpdateStore.h"

#include <QQuickItem>
#include <QQuickView>

using namespace tessaline;

namespace {

struct PanelInstaller final : UpdateInstalling {
    Done held;
    bool isInstalledWhereUpdatesApply() const override { return true; }
    bool swapNeedsPassword() const override { return true; }
    bool hasStagedUpdate(const QString&) const override { return true; }
    void stage(const StageRequest&, Done done) override { held = std::move(done); }
    void applyStagedUpdate(const QString&, Done) override {}
    void cleanupStaging() override {}
    void cleanupDownloads() override {}
};

struct PanelDownloader final : UpdateDownloading {
    explicit PanelDownloader(std::function<void(Progress, Completion)>& sink) : sink(sink) {}
    void download(const QUrl&, const QString&, std::optional<qint64>, Progress p, Completion c) override {
        sink(std::move(p), std::move(c));
    }
    void cancel() override {}
    std::function<void(Progress, Completion)>& sink;
};

class UpdatePanelTest : public ::testing::Test {
protected:
    UpdatePanelTest()
        : controller(
              UpdateConfiguration::withKey("Corvella", QUrl("https://r.example/"), QString(44, 'A')), store, "1.0",
              installer, [this] { return std::make_unique<PanelDownloader>(sink); },
              [this](const QUrl& u) { opened << u; }) {
        sink = [this](UpdateDownloading::Progress p, UpdateDownloading::Completion c) {
            progress = std::move(p);
            completion = std::move(c);
        };
    }
    UpdateRelease release(std::optional<QString> notes = QString("## Fixes\n- Crash on wake [fix]")) {
        return {"2.0", QUrl("https://r.example/2.0/Corvella.deb"), std::nullopt, 5, {"00", "sig"}, notes};
    }
    UpdatePanelModel model() {
        return UpdatePanelModel(
            controller, "1.0", UpdatePanelPalette::standard(), UpdatePanelMetrics::standard(),
            UpdatePanelCopy::standard("Corvella"), [this] { ++closes; }, [this](const QUrl& u) { opened << u; });
    }

    MemoryUpdateStore store;
    PanelInstaller installer;
    std::function<void(UpdateDownloading::Progress, UpdateDownloading::Completion)> sink;
    UpdateDownloading::Progress progress;
    UpdateDownloading::Completion completion;
    UpdateInstallController controller;
    QList<QUrl> opened;
    int closes = 0;
};

}  // namespace

TEST(UpdatePanelFormats, PercentWindowHeightAndSafeNotes) {
    EXPECT_EQ(downloadPercentText(0.5), "50%");
    EXPECT_EQ(downloadPercentText(0.999), "99%");
    EXPECT_EQ(downloadPercentText(std::nan("")), "0%");
    EXPECT_EQ(downloadPercentText(7), "100%");

    const auto m = UpdatePanelMetrics::make(480, 600, 400);
    EXPECT_EQ(m.windowHeight(450), 450);
    EXPECT_EQ(m.windowHeight(700), 600);
    EXPECT_EQ(m.windowHeight(300), 400);
    EXPECT_EQ(UpdatePanelMetrics::make(480, 300, 400).minHeight, 300);
    EXPECT_EQ(UpdatePanelMetrics::standard().windowHeight(100), 520);

    struct Case {
        const char* markdown;
        const char* html;
    };
    const Case cases[] = {
        {"See [notes](https://example.org/a?b=1&c=2)", "See <a href=\"https://example.org/a?b=1&amp;c=2\">notes</a>"},
        {"![logo](https://example.org/x.png)", "![logo](https://example.org/x.png)"},
        {"[run](javascript:alert(1))", "[run](javascript:alert(1))"},
        {"[file](file:///etc/passwd)", "[file](file:///etc/passwd)"},
        {"<img src=\"https://example.org/x.png\">", "&lt;img src=&quot;https://example.org/x.png&quot;&gt;"},
        {"**Faster** and *quieter* `sync`", "<b>Faster</b> and <i>quieter</i> <code>sync</code>"},
        {"[**bold** link](http://example.org)", "<a href=\"http://example.org\"><b>bold</b> link</a>"},
    };
    for (const Case& c : cases) EXPECT_EQ(releaseNoteMarkup(c.markdown), QString(c.html)) << c.markdown;
}

TEST_F(UpdatePanelTest, EachStateShowsItsTextsAndButtons) {
    auto m = model();
    EXPECT_FALSE(m.hasRelease());
    m.primary();  // no release: nothing happens
    EXPECT_EQ(m.stateKind(), "idle");

    controller.prepare(release());
    EXPECT_EQ(m.subtitle(), "from 1.0");
    EXPECT_EQ(m.primaryText(), "Download and Restart");
    EXPECT_EQ(m.secondaryText(), "Remind Later");
    const QVariantList sections = m.sections();
    ASSERT_EQ(sections.size(), 1);
    EXPECT_EQ(sections[0].toMap()["title"].toString(), "FIXES");
    EXPECT_EQ(sections[0].toMap()["items"].toList()[0].toMap()["tag"].toString(), "fix");

    m.primary();
    progress(0.5);
    EXPECT_EQ(m.stateKind(), "downloading");
    EXPECT_EQ(m.percentText(), "50%");
    EXPECT_EQ(m.secondaryText(), "Remind Later");

    completion(QString("/nonexistent/file"));
    EXPECT_EQ(m.spinnerText(), QString::fromUtf8("Checking the download\u2026"));
    installer.held(InstallError(InstallErrorCode::appNotFound));
    EXPECT_EQ(m.stateKind(), "failed");
    EXPECT_EQ(m.message(), "Update package is invalid");
    EXPECT_FALSE(m.hasBrowserAddress());

    // Staged already and offered again: ready to relaunch, even while idle.
    store.staged = "2.0";
    UpdateInstallController again(controller.configuration(), store, "1.0", installer, nullptr, nullptr);
    again.prepare(release(std::nullopt));
    UpdatePanelModel readyModel(again, "1.0", {}, {}, UpdatePanelCopy::standard("Corvella"), [this] { ++closes; }, {});
    EXPECT_TRUE(readyModel.readyToRelaunch());
    EXPECT_EQ(readyModel.subtitle(), "Ready, installs when you next start Corvella");
    EXPECT_EQ(readyModel.primaryText(), "Relaunch Now");
    EXPECT_EQ(readyModel.secondaryText(), "Skip This Version");
    EXPECT_TRUE(readyModel.sections().isEmpty());
    readyModel.secondary();
    EXPECT_EQ(store.skipped, "2.0");
    EXPECT_EQ(closes, 1);
}

TEST_F(UpdatePanelTest, NotesWithoutHeadingsAndLinksThatLeaveOnlyForTheWeb) {
    controller.prepare(release(QString("Thanks!\n- one")));
    auto m = model();
    EXPECT_EQ(m.sections()[0].toMap()["title"].toString(), "WHAT'S NEW");
    EXPECT_FALSE(m.openLink("javascript:alert(1)"));
    EXPECT_FALSE(m.openLink("file:///etc/passwd"));
    EXPECT_TRUE(m.openLink("https://example.org/notes"));
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://example.org/notes")});
    m.secondary();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(store.reminder);
}

TEST_F(UpdatePanelTest, TheWindowIsBuiltOnceAndAgainAfterClose) {
    controller.prepare(release());
    UpdatePanelWindowController window(controller, "1.0", UpdatePanelPalette::standard(),
                                       UpdatePanelMetrics::standard(), UpdatePanelCopy::standard("Corvella"), {});
    window.close();  // nothing held: nothing happens
    window.show();
    ASSERT_TRUE(window.isShowing());
    QQuickView* first = window.window();
    ASSERT_TRUE(first->rootObject()) << "the panel's view loads";
    EXPECT_EQ(first->size(), QSize(480, 520));
    window.show();
    EXPECT_EQ(window.window(), first);

    window.model()->primary();
    progress(0.5);
    auto* fill = first->rootObject()->findChild<QQuickItem*>("progressFill");
    ASSERT_TRUE(fill);
    EXPECT_DOUBLE_EQ(fill->width(), 60);

    window.close();
    EXPECT_FALSE(window.isShowing());
    window.show();
    EXPECT_TRUE(window.isShowing());
}
