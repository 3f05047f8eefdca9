#include "Corvella/capture/CaptureQml.h"
#include "Corvella/capture/MicrophoneRankingModel.h"
#include "TessalineUtils/Preferences.h"

#include "FakeDevices.h"
#include "tests/support/QuickItems.h"

#include <gtest/gtest.h>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTemporaryDir>

using namespace corvella;
using namespace capturetest;

namespace {
QStringList visibleTexts(QQuickItem* item) {
    QStringList out;
    if (!item->isVisible()) return out;
    const QVariant text = item->property("text");
    if (text.isValid() && !text.toString().isEmpty() && item->inherits("QQuickText")) out << text.toString();
    for (auto* child : item->childItems()) out << visibleTexts(child);
    return out;
}
}  // namespace

TEST(MicrophoneRankingList, ShowsHeaderRowsStatusAndBluetoothNote) {
    QTemporaryDir dir;
    tessaline::Preferences prefs(dir.path() + "/p.conf");
    auto client = std::make_shared<FakeDeviceClient>();
    client->add(1, mic("builtin", TransportType::builtIn, "Built-in Microphone"));
    client->add(2, mic("headset", TransportType::bluetooth, "Headset"));
    client->defaultInput = 2;
    MicrophoneRankingModel model(
        client, [] { return false; }, prefs);
    model.refresh();

    QQmlEngine engine;
    registerCaptureQml(engine);
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Corvella.Capture
        Item {
            width: 400; height: 400
            property alias list: list
            MicrophoneRankingList { id: list; model: rankingModel; width: 400 }
        })",
                      QUrl());
    engine.rootContext()->setContextProperty("rankingModel", &model);
    std::unique_ptr<QObject> root(component.create(engine.rootContext()));
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto* item = qobject_cast<QQuickItem*>(root.get());

    QStringList texts = visibleTexts(item);
    EXPECT_TRUE(texts.contains("System default"));
    EXPECT_TRUE(texts.contains("Headset")) << "the default's name under the header";
    EXPECT_FALSE(texts.contains("In use")) << "the built-in microphone stands in for the Bluetooth default";
    EXPECT_TRUE(texts.filter("because Bluetooth starts slower").size() == 1);
    EXPECT_TRUE(texts.filter("Add microphone").size() == 1);

    model.add({"headset", "Headset"});
    model.add({"usb", "Old USB"});
    QCoreApplication::processEvents();
    texts = visibleTexts(item);
    EXPECT_TRUE(texts.contains("In use"));
    EXPECT_TRUE(texts.contains("Not plugged in"));
    EXPECT_TRUE(texts.contains("Old USB"));
    EXPECT_TRUE(texts.contains("1"));
    EXPECT_TRUE(texts.contains("2"));
    EXPECT_TRUE(texts.filter("because Bluetooth starts slower").isEmpty());

    model.add({"builtin", "Built-in"});
    QCoreApplication::processEvents();
    EXPECT_TRUE(visibleTexts(item).filter("Add microphone").isEmpty()) << "every connected microphone is ranked";
}

namespace {
QList<QQuickItem*> rankedRows(QQuickItem* item) {
    return testsupport::quickItems(
        item, [](QQuickItem* child) { return child->property("uid").isValid() && child->property("dragged").isValid(); });
}
// The list over `model`, `width` wide, shown in `window`; null (with the error in the test) if it failed.
std::unique_ptr<QObject> shownList(QQmlEngine& engine, MicrophoneRankingModel& model, QQuickWindow& window,
                                   int width) {
    registerCaptureQml(engine);
    QQmlComponent component(&engine);
    component.setData(QStringLiteral("import QtQuick\nimport Corvella.Capture\n"
                                     "MicrophoneRankingList { model: rankingModel; width: %1 }")
                          .arg(width)
                          .toUtf8(),
                      QUrl());
    engine.rootContext()->setContextProperty("rankingModel", &model);
    std::unique_ptr<QObject> root(component.create(engine.rootContext()));
    EXPECT_TRUE(root) << component.errorString().toStdString();
    if (root) testsupport::showInWindow(window, qobject_cast<QQuickItem*>(root.get()), {width + 20, 400});
    return root;
}
QQuickItem* dragHandle(QQuickItem* row) {
    return testsupport::quickItems(row, [](QQuickItem* child) {
               return child->property("startY").isValid() && child->property("moved").isValid();
           }).value(0);
}
}  // namespace

// The dropped row glides into its slot and ends like any other row: not greyed, lifted or offset.
TEST(MicrophoneRankingList, ADroppedRowSettles) {
    QTemporaryDir dir;
    tessaline::Preferences prefs(dir.path() + "/p.conf");
    auto client = std::make_shared<FakeDeviceClient>();
    client->add(1, mic("one", TransportType::usb, "First"));
    client->add(2, mic("two", TransportType::usb, "Second"));
    client->add(3, mic("three", TransportType::usb, "Third"));
    MicrophoneRankingModel model(
        client, [] { return false; }, prefs);
    model.refresh();
    model.add({"one", "First"});
    model.add({"two", "Second"});
    model.add({"three", "Third"});

    QQmlEngine engine;
    QQuickWindow window;
    const std::unique_ptr<QObject> root = shownList(engine, model, window, 400);
    ASSERT_TRUE(root);
    auto* list = qobject_cast<QQuickItem*>(root.get());

    const QList<QQuickItem*> rows = rankedRows(list);
    ASSERT_EQ(rows.size(), 3);
    QQuickItem* first = rows[0];
    ASSERT_EQ(first->property("uid").toString(), u"one"_qs);
    QQuickItem* handle = dragHandle(first);
    ASSERT_TRUE(handle);
    const double stride = first->height();
    const QPoint start = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
    QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, start);
    for (int step = 1; step <= 10; ++step) {
        QTest::mouseMove(&window, start + QPoint(0, int(stride * 1.3 * step / 10)));
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(first->property("dragged").toBool());
    QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, start + QPoint(0, int(stride * 1.3)));

    ASSERT_EQ(model.ranking()[1].uid, u"one"_qs) << "dropped one place down";
    // Where the row belongs on screen (its transforms included): right under the first row.
    const auto above = [&](QQuickItem* row) {
        for (QQuickItem* other : rankedRows(list))
            if (other->property("index").toInt() == 0) return other->mapToScene({0, 0}).y() + other->height();
        return -1.0 + 0 * row->height();
    };
    const auto settled = [&] {
        for (QQuickItem* row : rankedRows(list))
            if (row->property("uid").toString() == u"one"_qs)
                return !row->property("dragged").toBool() && row->z() == 0 &&
                       std::abs(row->mapToScene({0, 0}).y() - above(row)) < 1;
        return false;
    };
    EXPECT_TRUE(testsupport::spinUntil(settled, std::chrono::seconds(3)))
        << "the dropped row is no longer greyed, lifted or offset";
    EXPECT_TRUE(rankedRows(list).contains(first)) << "the dropped row is moved, not made again";
}

// The settings make the list with a model that reads its ranking and the devices afterwards, as a
// launch or a pane switch does: a ranked microphone plugged in reads as plugged in, and follows being
// unplugged. A row with a long name keeps to the list's width, its remove button in reach.
TEST(MicrophoneRankingList, RowsFollowTheDevicesReadAfterThemAndKeepTheirRemoveButtonInReach) {
    QTemporaryDir dir;
    tessaline::Preferences prefs(dir.path() + "/p.conf");
    const QString longName = QString("USB Audio Class 2.0 Conference Microphone Array with Echo Cancelling ").repeated(2);
    auto client = std::make_shared<FakeDeviceClient>();
    client->add(1, mic("usb", TransportType::usb, longName));
    client->add(2, mic("headset", TransportType::bluetooth, "Headset"));
    {
        MicrophoneRankingModel earlier(client, [] { return false; }, prefs);
        earlier.refresh();
        earlier.add({"usb", longName});
        earlier.add({"headset", "Headset"});
    }
    MicrophoneRankingModel model(client, [] { return false; }, prefs);

    QQmlEngine engine;
    QQuickWindow window;
    const std::unique_ptr<QObject> root = shownList(engine, model, window, 420);
    ASSERT_TRUE(root);
    auto* list = qobject_cast<QQuickItem*>(root.get());
    model.refresh();  // the section starts watching once made
    QCoreApplication::processEvents();

    const QList<QQuickItem*> rows = rankedRows(list);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(visibleTexts(list).filter("Not plugged in").isEmpty()) << "both are plugged in";
    for (QQuickItem* row : rows) {
        SCOPED_TRACE(row->property("uid").toString().toStdString());
        // Laid out now, as before the next frame.
        for (QQuickItem* item : testsupport::quickItems(row, [](QQuickItem*) { return true; })) item->ensurePolished();
        QQuickItem* remove = testsupport::quickItems(row, [](QQuickItem* child) {
                                 return child->inherits("QQuickToolButton") && child->property("text") == u"\u2296"_qs;
                             }).value(0);
        ASSERT_TRUE(remove);
        const QRectF box = remove->mapRectToItem(list, QRectF(0, 0, remove->width(), remove->height()));
        EXPECT_LE(box.right(), list->width()) << "the remove button runs off the card";
        EXPECT_GE(box.left(), 0);
    }

    client->devices[2].input = false;  // unplugged
    model.refresh();
    QCoreApplication::processEvents();
    EXPECT_EQ(visibleTexts(list).filter("Not plugged in").size(), 1) << "the unplugged headset says so";
}
