// The Vocabulary and History panes keep their rows' delegates across model changes: focus, what is
// typed and what is opened survive another row's change.
#include "Corvella/dictation/TranscriptHistory.h"
#include "Corvella/postprocess/VoiceTextProcessingOptions.h"
#include "Corvella/settings/LanguagesPaneModel.h"
#include "Corvella/settings/SettingsWindow.h"
#include "Corvella/settings/TranslationGroupModel.h"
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
    // The row of the pane's list whose language code is `code`.
    QQuickItem* rowWithCode(const QString& code) const {
        for (QQuickItem* row : testsupport::quickItems(pane.get(), [](QQuickItem* item) {
                 return item->property("modelData").toMap().contains(u"code"_qs);
             }))
            if (row->property("modelData").toMap().value(u"code"_qs) == code) return row;
        return nullptr;
    }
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

// Rows with their own controls (a letter picker, reorder and remove buttons) keep the keyboard in the
// row while the list is published again: another row's letter changes, or the row itself moves.
TEST_F(Panes, LetterRowsKeepTheKeyboardWhenTheListChanges) {
    struct Case {
        const char* pane;
        std::function<void(QQuickItem*)> fill;    // three rows "fr", "de", "it" in that order
        std::function<void(QQuickItem*)> change;  // changes the list around the focused "de" row
    };
    const auto translation = [](QQuickItem* pane) { return pane->findChild<TranslationGroupModel*>(); };
    const auto languages = [](QQuickItem* pane) { return pane->findChild<LanguagesPaneModel*>(); };
    const std::vector<Case> cases{
        {"TranslationGroup",
         [&](QQuickItem* pane) {
             translation(pane)->applyMappings({{u"F"_qs, u"fr"_qs, u"French"_qs},
                                               {u"D"_qs, u"de"_qs, u"German"_qs},
                                               {u"I"_qs, u"it"_qs, u"Italian"_qs}});
         },
         [&](QQuickItem* pane) {
             translation(pane)->setLetter(u"fr"_qs, u"Q"_qs);
             translation(pane)->remove(u"it"_qs);
         }},
        {"LanguagesPane",
         [&](QQuickItem* pane) { languages(pane)->apply({u"en"_qs, u"fr"_qs, u"de"_qs, u"it"_qs}); },
         [&](QQuickItem* pane) {
             languages(pane)->moveRow(2, 1);
             languages(pane)->remove(u"it"_qs);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pane);
        ASSERT_TRUE(load(c.pane));
        c.fill(pane.get());
        QCoreApplication::processEvents();
        const auto rowOf = [&](const QString& code) { return rowWithCode(code); };
        QQuickItem* row = rowOf(u"de"_qs);
        ASSERT_TRUE(row) << "the list shows its rows";
        const QList<QQuickItem*> buttons = testsupport::quickItems(row, [](QQuickItem* item) {
            return item->property("accessibilityLabel").toString().startsWith(u"Remove"_qs);
        });
        ASSERT_FALSE(buttons.isEmpty());
        buttons.first()->forceActiveFocus();
        ASSERT_EQ(focused(), buttons.first());

        c.change(pane.get());
        QCoreApplication::processEvents();
        EXPECT_EQ(rowOf(u"de"_qs), row) << "the row lives on";
        EXPECT_EQ(focused(), buttons.first()) << "the row keeps the keyboard";
        EXPECT_FALSE(rowOf(u"it"_qs)) << "a removed row goes";
        pane.reset();
    }
}

// A language row dropped one place down glides into its slot and stays there while the pointer,
// still over its handle, moves on without a button held.
TEST_F(Panes, ADroppedLanguageRowSettlesUnderAHoveringPointer) {
    ASSERT_TRUE(load("LanguagesPane"));
    auto* languages = pane->findChild<LanguagesPaneModel*>();
    ASSERT_TRUE(languages);
    languages->apply({u"en"_qs, u"fr"_qs, u"de"_qs});
    QCoreApplication::processEvents();
    const auto rowOf = [&](const QString& code) { return rowWithCode(code); };
    QQuickItem* english = rowOf(u"en"_qs);
    ASSERT_TRUE(english);
    const QList<QQuickItem*> handles = testsupport::quickItems(english, [](QQuickItem* item) {
        return item->property("cursorShape").toInt() == Qt::OpenHandCursor;
    });
    ASSERT_FALSE(handles.isEmpty());
    QQuickItem* handle = handles.first();
    const double stride = english->height();
    const QPoint start = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
    QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, start);
    for (int step = 1; step <= 10; ++step) {
        QTest::mouseMove(&window, start + QPoint(0, int(stride * 1.3 * step / 10)));
        QCoreApplication::processEvents();
    }
    const QPoint end = start + QPoint(0, int(stride * 1.3));
    QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, end);
    QCoreApplication::processEvents();
    ASSERT_EQ(languages->property("rows").toList().value(1).toMap().value(u"code"_qs), u"en"_qs)
        << "dropped one place down";
    for (int step = 1; step <= 5; ++step) {
        QTest::mouseMove(&window, end + QPoint(0, step));
        QCoreApplication::processEvents();
    }
    const auto settled = [&] {
        QQuickItem* french = rowOf(u"fr"_qs);
        QQuickItem* row = rowOf(u"en"_qs);
        return row && french && !row->property("dragged").toBool() &&
               std::abs(row->mapToScene({0, 0}).y() - (french->mapToScene({0, 0}).y() + french->height())) < 1;
    };
    EXPECT_TRUE(testsupport::spinUntil(settled, std::chrono::seconds(3))) << "the dropped row sits in its slot";
}

// A row's letter picker opens with that row's letter highlighted, whatever was highlighted the time
// before and whatever entry opens under the resting pointer; a moving pointer still moves the highlight.
TEST_F(Panes, TheLetterPickerOpensOnTheRowsLetter) {
    ASSERT_TRUE(load("TranslationGroup"));
    auto* translation = pane->findChild<TranslationGroupModel*>();
    ASSERT_TRUE(translation);
    translation->applyMappings({{u"F"_qs, u"fr"_qs, u"French"_qs}, {u"D"_qs, u"de"_qs, u"German"_qs}});
    QCoreApplication::processEvents();
    for (const QString& code : {u"de"_qs, u"fr"_qs, u"de"_qs}) {
        SCOPED_TRACE(code.toStdString());
        QQuickItem* row = rowWithCode(code);
        ASSERT_TRUE(row);
        const QList<QQuickItem*> pickers =
            testsupport::quickItems(row, [](QQuickItem* item) { return item->property("choices").isValid(); });
        ASSERT_EQ(pickers.size(), 1);
        QQuickItem* picker = pickers.first();
        const QString letter = picker->property("selection").toString();
        const QVariantList choices = picker->property("choices").toList();
        int wanted = -1;
        for (int i = 0; i < choices.size(); ++i)
            if (choices[i].toMap().value(u"value"_qs).toString() == letter) wanted = i;
        ASSERT_GE(wanted, 0) << "the row's letter is among its choices";
        const QPointF clicked = picker->mapToScene(QPointF(6, picker->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, clicked.toPoint());
        QObject* menu = nullptr;
        ASSERT_TRUE(testsupport::spinUntil([&] {
            for (QObject* child : picker->findChildren<QObject*>())
                if (child->inherits("QQuickMenu") && child->property("opened").toBool()) menu = child;
            return menu != nullptr;
        }));
        ASSERT_TRUE(testsupport::spinUntil([&] { return menu->property("opacity").toDouble() == 1.0; }));
        EXPECT_EQ(menu->property("currentIndex").toInt(), wanted);
        // The pointer rests where it pressed, over whatever entry the menu put there: that is no choice.
        QTest::mouseMove(&window, clicked.toPoint());
        QCoreApplication::processEvents();
        EXPECT_EQ(menu->property("currentIndex").toInt(), wanted) << "a resting pointer moves no highlight";
        // Once it moves, the highlight follows it.
        QQuickItem* other = nullptr;
        const int otherIndex = wanted == 0 ? 1 : 0;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, other), Q_ARG(int, otherIndex));
        ASSERT_TRUE(other);
        const QPoint over = other->mapToScene(QPointF(other->width() / 2, other->height() / 2)).toPoint();
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(&window, clicked.toPoint() + (over - clicked.toPoint()) * step / 4);
        EXPECT_TRUE(testsupport::spinUntil([&] { return menu->property("currentIndex").toInt() == otherIndex; }))
            << "the highlight follows a moving pointer";
        // Closed on another entry: the next opening starts at the letter again.
        QMetaObject::invokeMethod(menu, "close");
        ASSERT_TRUE(testsupport::spinUntil([&] { return !menu->property("visible").toBool(); }));
    }
}
