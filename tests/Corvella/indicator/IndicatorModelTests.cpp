#include "Corvella/indicator/IndicatorModel.h"

#include <gtest/gtest.h>
#include <QSignalSpy>

using namespace corvella;

namespace {

TEST(IndicatorModel, GraphemeCuts) {
    struct Case {
        QString text;
        int limit, keep;
        QString expected;
    };
    const QString family = QString::fromUtf8("👨‍👩‍👧");  // one character of several code points
    const QString accented = QString::fromUtf8("e\u0301");           // e + combining acute
    const Case cases[] = {
        {"twelve chars", 12, 11, "twelve chars"},
        {"thirteen char", 12, 11, QString::fromUtf8("thirteen ch…")},
        {QString(24, 'a'), 24, 23, QString(24, 'a')},
        {QString(25, 'a'), 24, 23, QString(23, 'a') + QChar(0x2026)},
        {family.repeated(12), 12, 11, family.repeated(12)},
        {family.repeated(13), 12, 11, family.repeated(11) + QChar(0x2026)},
        {accented.repeated(13), 12, 11, accented.repeated(11) + QChar(0x2026)},
        {"", 12, 11, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shortenedGraphemes(c.text, c.limit, c.keep), c.expected) << c.text.toStdString();
}

TEST(IndicatorModel, NoticesAndLearnedCards) {
    const auto undone = IndicatorModel::Notice::undone("a long phrase here");
    EXPECT_EQ(undone.symbol, "checkmark.circle.fill");
    EXPECT_EQ(undone.message, QString::fromUtf8("Undone. “a long phra…” stays as is."));
    EXPECT_FALSE(undone.action);
    EXPECT_EQ(IndicatorModel::Notice::undone("exactly12chr").message,
              QString::fromUtf8("Undone. “exactly12chr” stays as is."));
    const auto failed = IndicatorModel::Notice::failed();
    EXPECT_EQ(failed.symbol, "exclamationmark.triangle.fill");
    EXPECT_EQ(failed.message, QString::fromUtf8("That didn’t come through."));
    EXPECT_EQ(failed.action, QString("Try again"));

    const IndicatorModel::Learned card(QString(25, 'o'), QString(24, 'c'));
    EXPECT_EQ(card.original, QString(23, 'o') + QChar(0x2026));
    EXPECT_EQ(card.corrected, QString(24, 'c'));
}

TEST(IndicatorModel, WritesNotifyOnlyOnChange) {
    IndicatorModel model;
    QSignalSpy armed(&model, &IndicatorModel::armedChanged);
    QSignalSpy housing(&model, &IndicatorModel::housingChanged);
    QSignalSpy preview(&model, &IndicatorModel::previewChanged);

    model.setArmed(std::nullopt);
    EXPECT_EQ(armed.count(), 0);
    model.setArmed(IndicatorModel::Preset{"Formal", std::nullopt});
    model.setArmed(IndicatorModel::Preset{"Formal", std::nullopt});
    EXPECT_EQ(armed.count(), 1);
    EXPECT_EQ(model.armedSymbol(), "sparkles");
    model.setArmed(IndicatorModel::Preset{"Formal", QString("pencil")});
    EXPECT_EQ(armed.count(), 2) << "a changed symbol alone notifies";
    EXPECT_EQ(model.armedSymbol(), "pencil");
    model.setArmed(IndicatorModel::Translation{"DE"});
    EXPECT_EQ(model.armedSymbol(), "arrow.right");
    EXPECT_EQ(model.armedAccessibilityLabel(), "Translating into DE");

    model.setHousing(QSizeF(190, 32));
    model.setHousing(QSizeF(190, 32));
    model.setHousing(std::nullopt);
    EXPECT_EQ(housing.count(), 2);

    model.setPreview("");
    EXPECT_EQ(preview.count(), 0);

    // Closures are storage only.
    QSignalSpy any(&model, &IndicatorModel::learnedChanged);
    int dismissed = 0;
    model.dismissLearned = [&] { ++dismissed; };
    model.runDismissLearned();
    model.runUndoLearned();  // missing closure: nothing happens
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(any.count(), 0);
}

TEST(IndicatorModel, BadgeCodes) {
    EXPECT_EQ(badgeCode("pt-BR"), "PT");
    EXPECT_EQ(badgeCode("de"), "DE");
    EXPECT_EQ(badgeCode("zh-Hans-CN"), "ZH");
}

}  // namespace
