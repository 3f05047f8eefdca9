#include "Corvella/indicator/OverlayPanel.h"
#include "Corvella/quickcapture/CapturePanelWindow.h"
#include "Corvella/quickcapture/LinkCardViewModel.h"
#include "TessalineUI/TessalineUiQml.h"
#include "tests/Corvella/library/LibraryFixture.h"
#include "tests/Corvella/quickcapture/CapturePanelFakes.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

namespace corvella::quickcapture {
namespace {

using platform::screencapture::FakeScreenCapture;
using platform::screencapture::PickedContent;
using RecorderPhase = CaptureVoiceRecorder::Phase;

// Pictures of the views go to CORVELLA_SCREENSHOT_DIR when it is set, to be looked at.
void keepPicture(QQuickWindow& window, const QString& name) {
    const QString dir = qEnvironmentVariable("CORVELLA_SCREENSHOT_DIR");
    if (!dir.isEmpty()) window.grabWindow().save(QDir(dir).filePath(name));
}

QQuickItem* findItem(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* hit = findItem(child, name)) return hit;
    return nullptr;
}

void findItems(QQuickItem* from, const QString& name, QList<QQuickItem*>& found) {
    if (!from) return;
    if (from->objectName() == name) found << from;
    for (QQuickItem* child : from->childItems()) findItems(child, name, found);
}

// The panel's view over a controller with fakes, in an offscreen window.
class CapturePanelViewTest : public corvella::testing::LibraryTest {
protected:
    FakeScreenCapture screens;
    testing::FakeVoiceRecorder recorder;
    std::unique_ptr<CaptureController> controller;
    QQuickView* view = nullptr;
    platform::FakePanelWindowing* windowing = nullptr;

    void SetUp() override {
        open();
        CaptureControllerServices services;
        services.library = [this]() -> NotesLibrary& { return *library; };
        services.recorder = &recorder;
        services.makePanel = [this](CaptureController& c) {
            auto fake = std::make_unique<platform::FakePanelWindowing>();
            windowing = fake.get();
            return std::make_unique<CapturePanelWindow>(c, std::move(fake));
        };
        services.screens = &screens;
        services.preferences = &prefs;
        services.clock = &clock;
        services.temporaryFolder = home.path();
        controller = std::make_unique<CaptureController>(services);
        controller->showCapture();
        view = static_cast<CapturePanelWindow*>(controller->panel())->overlay().window();
        ASSERT_TRUE(view->rootObject());
        QCoreApplication::processEvents();
    }
    QQuickItem* item(const char* name) { return findItem(view->contentItem(), QString::fromLatin1(name)); }
    bool visible(const char* name) {
        QQuickItem* found = item(name);
        return found && found->isVisible();
    }
    bool enabled(const char* name) {
        QQuickItem* found = item(name);
        return found && found->isEnabled();
    }
};

// Without a compositor the window is cut to its plate and drawn over black: every pixel kept at the
// plate's edge must show the glass as its middle does, not a softened edge darkened by the black
// behind it (a dark, stepped rim around the corners).
TEST_F(CapturePanelViewTest, TheWindowCutToItsPlateShowsNoDarkRim) {
    ASSERT_TRUE(windowing);
    ASSERT_TRUE(windowing->corners.contains(view));
    view->resize(580, 400);
    QCoreApplication::processEvents();
    const QImage shot = view->grabWindow().convertToFormat(QImage::Format_RGB32);  // over black
    ASSERT_EQ(shot.size(), QSize(580, 400));
    const QRegion kept = windowing->corners.value(view)().plate(view->size());
    ASSERT_TRUE(kept.contains(QPoint(290, 200)));
    ASSERT_FALSE(kept.contains(QPoint(0, 0)));
    const QRgb glass = shot.pixel(6, 200);  // the bare glass between the edge and the editor
    const auto near = [&](QRgb c) {
        return std::abs(qRed(c) - qRed(glass)) <= 24 && std::abs(qGreen(c) - qGreen(glass)) <= 24 &&
               std::abs(qBlue(c) - qBlue(glass)) <= 24;
    };
    int off = 0;
    QPoint first;
    for (const QRect& band : kept)
        for (int y = band.top(); y <= band.bottom(); ++y)
            for (int x = band.left(); x <= band.right(); ++x) {
                const bool edge = !kept.contains(QPoint(x - 1, y)) || !kept.contains(QPoint(x + 1, y)) ||
                                  !kept.contains(QPoint(x, y - 1)) || !kept.contains(QPoint(x, y + 1));
                if (edge && !near(shot.pixel(x, y)) && off++ == 0) first = {x, y};
            }
    EXPECT_EQ(off, 0) << "first at " << first.x() << "," << first.y() << ": "
                      << QColor(shot.pixel(first)).name().toStdString() << " beside the glass's "
                      << QColor(glass).name().toStdString();
}

TEST_F(CapturePanelViewTest, StatesOfThePanel) {
    EXPECT_TRUE(visible("placeholder"));
    EXPECT_FALSE(visible("summary"));
    EXPECT_FALSE(enabled("captureButton"));
    EXPECT_TRUE(visible("spacePicker"));
    keepPicture(*view, QStringLiteral("panel-empty.png"));

    controller->model().setText(QStringLiteral(" "));
    QCoreApplication::processEvents();
    EXPECT_FALSE(visible("placeholder")) << "a single space hides it";
    EXPECT_FALSE(enabled("captureButton"));

    const Note plan = makeNote(QStringLiteral("Quarterly plan"), clock.now());
    library->saveNote(plan, false);
    controller->showAppending(plan);
    controller->model().setText(QStringLiteral("https://www.example.com/a\nmore"));
    const QString shot = home.path() + QStringLiteral("/Screenshot 2026-03-05 at 14.07.09.png");
    QImage(64, 40, QImage::Format_RGB32).save(shot);
    controller->model().addTemporary(shot, false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(visible("targetTitle"));
    EXPECT_EQ(item("targetTitle")->property("text").toString(), QStringLiteral("Add to Quarterly plan"));
    EXPECT_FALSE(visible("spacePicker"));
    EXPECT_TRUE(visible("summary"));
    EXPECT_TRUE(visible("fileStrip"));
    EXPECT_TRUE(enabled("captureButton"));
    keepPicture(*view, QStringLiteral("panel-target.png"));

    // A meeting started elsewhere shows as the voice pill; finishing disables Capture.
    recorder.seconds = 3599;
    recorder.setPhase(RecorderPhase::recording);
    QCoreApplication::processEvents();
    EXPECT_TRUE(visible("voicePill"));
    EXPECT_FALSE(visible("recordVoiceButton"));
    keepPicture(*view, QStringLiteral("panel-voice.png"));
    recorder.setPhase(RecorderPhase::finishing);
    QCoreApplication::processEvents();
    EXPECT_FALSE(enabled("captureButton"));

    // The screen recorder picking disables the screenshot button; recording shows its pill.
    recorder.setPhase(RecorderPhase::idle);
    controller->toggleScreenRecording();
    QCoreApplication::processEvents();
    EXPECT_FALSE(enabled("screenshotButton"));
    screens.fakePicker.pick(PickedContent{PickedContent::Kind::display, 0, QRect(0, 0, 800, 600)});
    clock.advance(std::chrono::seconds(65));
    QTest::qWait(1100);
    EXPECT_TRUE(visible("screenPill"));
    EXPECT_EQ(item("screenPill")->property("elapsedText").toString(), QStringLiteral("1:05"));
    EXPECT_FALSE(visible("recordScreenButton"));
    keepPicture(*view, QStringLiteral("panel-screen.png"));
}

// The Space menu left open when the panel goes away does not come back open with it.
TEST_F(CapturePanelViewTest, TheSpaceMenuClosesWithThePanel) {
    QQuickItem* picker = item("spacePicker");
    ASSERT_TRUE(picker);
    QObject* menu = nullptr;
    for (QObject* child : picker->children())
        if (child->inherits("QQuickMenu")) menu = child;
    ASSERT_TRUE(menu);
    QMetaObject::invokeMethod(picker, "clicked");
    QCoreApplication::processEvents();
    ASSERT_TRUE(menu->property("opened").toBool() || menu->property("visible").toBool());
    controller->closePanel();
    QCoreApplication::processEvents();
    controller->showCapture();
    QTest::qWait(200);
    EXPECT_FALSE(menu->property("visible").toBool());
}

TEST_F(CapturePanelViewTest, SavedConfirmationNamesTheSpace) {
    const Space work = *library->createSpace(QStringLiteral("Work"), std::nullopt, std::nullopt);
    controller->showCapture();
    controller->model().chooseSpace(work.id.toString());
    controller->model().setText(QStringLiteral("Call the river office"));
    controller->save();
    QCoreApplication::processEvents();
    EXPECT_EQ(item("savedText")->property("text").toString(), QStringLiteral("Kept in Work"));
    // The check mark bounces and comes to rest at its own size.
    QQuickItem* mark = item("savedSymbol");
    ASSERT_TRUE(mark);
    EXPECT_TRUE(QTest::qWaitFor([&] { return mark->scale() > 1.05; }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return mark->scale() == 1.0; }, 2000));
    QTest::qWait(300);
    keepPicture(*view, QStringLiteral("panel-saved.png"));
    EXPECT_TRUE(visible("savedOverlay"));
}

TEST_F(CapturePanelViewTest, FilesShowTheirPreviewOrTheirTypesIcon) {
    const QString pdf = home.path() + QStringLiteral("/plan.pdf");
    {
        QPdfWriter writer(pdf);
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, writer.width(), writer.height() / 3), QColor(200, 40, 40));
        QFont font = painter.font();
        font.setPointSize(28);
        painter.setFont(font);
        painter.drawText(QRect(0, writer.height() / 2, writer.width(), writer.height() / 4), Qt::AlignCenter,
                         QStringLiteral("Quarterly plan"));
    }
    const QString text = home.path() + QStringLiteral("/notes.txt");
    const QString audio = home.path() + QStringLiteral("/memo.wav");
    for (const auto& [path, bytes] :
         {std::pair{text, QByteArray("Call the river office about the bridge.\nBring the drawings.\n")},
          std::pair{audio, QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16)}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    controller->model().drop({QUrl::fromLocalFile(pdf), QUrl::fromLocalFile(text), QUrl::fromLocalFile(audio)});
    QCoreApplication::processEvents();

    auto thumbnails = [this] {
        QMap<QString, QQuickItem*> byFile;
        QList<QQuickItem*> found;
        findItems(view->contentItem(), QStringLiteral("fileThumbnail"), found);
        for (QQuickItem* thumb : found)
            byFile.insert(thumb->parentItem()->parentItem()->property("modelData").toString(), thumb);
        return byFile;
    };
    QStringList attached{audio, pdf, text};
    attached.sort();
    ASSERT_EQ(thumbnails().keys(), attached);
    for (const QString& file : {pdf, text})
        EXPECT_TRUE(QTest::qWaitFor([&] { return thumbnails().value(file)->property("showsPreview").toBool(); }, 5000))
            << file.toStdString();
    QQuickItem* sound = thumbnails().value(audio);
    EXPECT_FALSE(sound->property("showsPreview").toBool());
    QQuickItem* icon = findItem(sound, QStringLiteral("fileIcon"));
    ASSERT_TRUE(icon);
    EXPECT_TRUE(icon->isVisible());
    EXPECT_EQ(icon->property("status").toInt(), 1) << "the type's icon, or the plain document symbol";
    EXPECT_FALSE(findItem(thumbnails().value(pdf), QStringLiteral("fileIcon"))->isVisible());
    keepPicture(*view, QStringLiteral("panel-files.png"));
}

// The link card box in an offscreen window.
class LinkCardViewTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QList<QUrl> opened;
    LinkCardViewModel card{[this](const QUrl& url) { opened << url; }};
    QQuickView view;

    void load() {
        tessaline::registerTessalineUiQml(*view.engine());
        view.setInitialProperties({{QStringLiteral("card"), QVariant::fromValue<QObject*>(&card)}});
        view.setResizeMode(QQuickView::SizeViewToRootObject);
        view.setSource(QUrl(QStringLiteral("qrc:/Corvella/QuickCapture/qml/LinkCardView.qml")));
        ASSERT_TRUE(view.rootObject()) << view.errors().value(0).toString().toStdString();
        view.show();
        QCoreApplication::processEvents();
    }
    QString picture() {
        const QString path = dir.filePath(QStringLiteral("link-thumbnail.jpg"));
        QImage image(320, 180, QImage::Format_RGB32);
        image.fill(QColor(200, 60, 40));
        image.save(path, "JPEG");
        return path;
    }
    QQuickItem* item(const char* name) { return findItem(view.contentItem(), QString::fromLatin1(name)); }
};

TEST_F(LinkCardViewTest, TheBoxShowsItsRowsAndItsPictureAndOpensFromItsInset) {
    LinkCard video;
    video.kind = QStringLiteral("youtube");
    video.url = QStringLiteral("https://www.youtube.com/watch?v=abc");
    video.title = QStringLiteral("How rivers bend");
    video.author = QStringLiteral("Geo Channel");
    video.transcriptUnavailable = true;
    card.show(video, picture(), QStringLiteral("Notes on rivers"));
    load();
    EXPECT_EQ(item("kindLine")->property("text").toString(), QStringLiteral("YouTube"));
    EXPECT_TRUE(item("cardTitle")->isVisible());
    EXPECT_TRUE(item("cardAuthor")->isVisible());
    EXPECT_TRUE(item("captionsNote")->isVisible());
    QQuickItem* image = item("cardImage");
    ASSERT_TRUE(image && image->isVisible());
    EXPECT_EQ(QSizeF(image->width(), image->height()), QSizeF(88, 50));
    keepPicture(view, QStringLiteral("link-card-video.png"));

    // A click in the 12-point inset, away from any text, opens the card's own address.
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(opened, QList<QUrl>{QUrl(video.url)});

    LinkCard page;
    page.kind = QStringLiteral("page");
    page.url = QStringLiteral("https://www.news.example/story");
    page.title = QStringLiteral("A long story");
    page.text = QStringLiteral("What happened, in a few lines.");
    card.show(page, dir.filePath(QStringLiteral("gone.jpg")), QStringLiteral("A long story…"));
    QCoreApplication::processEvents();
    EXPECT_EQ(item("kindLine")->property("text").toString(), QStringLiteral("news.example"));
    EXPECT_FALSE(item("cardTitle")->isVisible()) << "the note's title repeats it";
    EXPECT_FALSE(item("cardImage")->isVisible()) << "a deleted picture leaves a box without one";
    card.show(page, picture(), QString());
    QCoreApplication::processEvents();
    EXPECT_EQ(QSizeF(item("cardImage")->width(), item("cardImage")->height()), QSizeF(88, 88));
    keepPicture(view, QStringLiteral("link-card-page.png"));
}

}  // namespace
}  // namespace corvella::quickcapture
