// The Vocabulary and History panes keep their rows' delegates across model changes: focus, what is
// typed and what is opened survive another row's change.
#include "Corvella/dictation/TranscriptHistory.h"
#include "Corvella/postprocess/VoiceTextProcessingOptions.h"
#include "Corvella/settings/SettingsWindow.h"
#include "Corvella/settings/VocabularyModel.h"
#include "TessalineUtils/Preferences.h"

#include "tests/support/QuickItems.h"

#include <gtest/gtest.h>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace corvella;

namespace {

struct Panes : ::testing::Test {
    QTemporaryDir dir;
    tessaline::Preferences prefs{dir.path() + QStringLiteral("/prefs.conf")};
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> pane;

    Panes() {
        tessaline::Preferences::setStandardForTesting(&prefs);
        registerSettingsQml(engine);
    }
    ~Panes() override {
        pane.reset();
        tessaline::Preferences::setStandardForTesting(nullptr);
    }
    QQuickItem* load(const char* type) {
        QQmlComponent component(&engine);
        component.setData(QByteArray("import QtQuick\nimport Corvella.Settings\n") + type + " { width: 600 }",
                          QUrl(u"qrc:/pane.qml"_qs));
        pane.reset(qobject_cast<QQuickItem*>(component.create()));
        if (!pane) {
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        testsupport::showInWindow(window, pane.get(), {640, 900});
        return pane.get();
    }
    QQuickItem* focused() const { return window.activeFocusItem(); }
    QString placeholderOfFocus() const {
        return focused() ? focused()->property("placeholderText").toString() : QString();
    }
    void type(const QString& text) {
        for (const QChar c : text) {
            QTest::keyClick(&window, c.toLatin1());
            QCoreApplication::processEvents();
        }
    }
};

}  // namespace

TEST_F(Panes, VocabularyFieldsKeepTheKeyboardWhileTyping) {
    // Twelve typed words: more than the list shows, so the edited row is scrolled to.
    QList<tessaline::WordReplacement> words;
    for (int i = 0; i < 12; ++i)
        words << tessaline::WordReplacement(QUuid::createUuid(), {u"heard %1"_qs.arg(i)}, u"Written %1"_qs.arg(i));
    VoiceTextProcessingOptions::saveCustomDictionary(words, prefs);
    ASSERT_TRUE(load("VocabularyPane"));
    auto* model = pane->findChild<VocabularyModel*>();
    ASSERT_TRUE(model);
    QQuickItem* list = testsupport::quickItemsNamed(pane.get(), u"replacementsList"_qs).value(0);
    ASSERT_TRUE(list);

    // A new row opens in its "Heard as" field, in view.
    model->addReplacement();
    ASSERT_TRUE(testsupport::spinUntil([&] { return placeholderOfFocus() == u"Heard as"_qs; }))
        << "a new row gets the keyboard";
    const double scrolled = list->property("contentY").toDouble();
    EXPECT_GT(scrolled, 0) << "the new row at the end is scrolled to";
    QQuickItem* heard = focused();

    type(u"gol"_qs);
    EXPECT_EQ(focused(), heard) << "the field keeps the keyboard after each character";
    EXPECT_EQ(heard->property("text").toString(), u"gol"_qs);
    EXPECT_EQ(model->entries().last().triggers, QStringList{u"gol"_qs});
    EXPECT_EQ(list->property("contentY").toDouble(), scrolled) << "the list does not jump back to the top";

    QTest::keyClick(&window, Qt::Key_Return);
    ASSERT_TRUE(testsupport::spinUntil([&] { return placeholderOfFocus() == u"Written as"_qs; }));
    type(u"golf"_qs);
    EXPECT_EQ(placeholderOfFocus(), u"Written as"_qs);
    EXPECT_EQ(model->entries().last().replacement, u"golf"_qs);
    QTest::keyClick(&window, Qt::Key_Return);
    ASSERT_TRUE(testsupport::spinUntil([&] { return !model->editing(); }));
    const auto stored = VoiceTextProcessingOptions::customDictionary(prefs);
    ASSERT_EQ(stored.size(), 13);
    EXPECT_EQ(stored.last().replacement, u"golf"_qs);

    // Editing an existing row puts the keyboard in it too.
    model->startEditing(words[2].id.toString(QUuid::WithoutBraces));
    ASSERT_TRUE(testsupport::spinUntil([&] { return placeholderOfFocus() == u"Heard as"_qs; }));
    EXPECT_EQ(focused()->property("text").toString(), u"heard 2"_qs);
}

TEST_F(Panes, AnOpenedHistoryRowStaysOpenWhenDictationsComeAndGo) {
    TranscriptHistoryStore& store = TranscriptHistoryStore::shared();
    store.clear();
    store.setEnabled(true);
    store.record(u"first dictation"_qs, std::nullopt, std::nullopt);
    store.record(u"second dictation"_qs, std::nullopt, std::nullopt);
    store.record(u"third dictation"_qs, std::nullopt, std::nullopt);
    ASSERT_TRUE(load("HistoryPane"));
    const auto rows = [&] {
        return testsupport::quickItems(pane.get(), [](QQuickItem* item) {
            return item->property("isExpanded").isValid() && item->property("record").isValid();
        });
    };
    const auto rowOf = [&](const QString& text) -> QQuickItem* {
        for (QQuickItem* row : rows())
            if (row->property("record").toMap().value(u"delivered"_qs).toString() == text) return row;
        return nullptr;
    };
    ASSERT_EQ(rows().size(), 3);
    QQuickItem* second = rowOf(u"second dictation"_qs);
    ASSERT_TRUE(second) << "rows name their text as \"delivered\"";
    second->setProperty("isExpanded", true);

    store.record(u"a new dictation"_qs, std::nullopt, std::nullopt);
    QCoreApplication::processEvents();
    ASSERT_EQ(rows().size(), 4);
    ASSERT_TRUE(rowOf(u"second dictation"_qs));
    EXPECT_TRUE(rowOf(u"second dictation"_qs)->property("isExpanded").toBool())
        << "a dictation arriving leaves the opened row open";

    store.remove(QUuid::fromString(rowOf(u"first dictation"_qs)->property("record").toMap().value(u"id"_qs).toString()));
    QCoreApplication::processEvents();
    ASSERT_EQ(rows().size(), 3);
    EXPECT_TRUE(rowOf(u"second dictation"_qs)->property("isExpanded").toBool())
        << "deleting another row leaves the opened row open";
    store.clear();
}
