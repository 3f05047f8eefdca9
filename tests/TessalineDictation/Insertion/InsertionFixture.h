#pragma once

#include "TessalineDictation/Insertion/TextInsertion.h"
#include "platform/accessibility/Accessibility.h"
#include "platform/keys/KeySynthesizer.h"
#include "platform/pasteboard/Pasteboard.h"
#include "platform/workspace/Workspace.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

// Fake platform pieces with a manual clock that the helper moves while a task runs.
struct InsertionFixture : ::testing::Test {
    platform::FakePasteboard pasteboard;
    platform::FakeKeySynthesizer keys;
    platform::FakeWorkspace workspace;
    platform::FakeAccessibility accessibility;
    tessaline::ManualClock clock;
    QObject context;
    tessaline::InsertionPlatform platform{pasteboard, keys, workspace, accessibility, clock, &context};
    QStringList lines;
    tessaline::TextInsertion::Log log = [this](const QString& line) { lines << line; };

    template <typename T>
    T run(QCoro::Task<T>&& task) {
        std::optional<T> value;
        auto runner = [&]() -> QCoro::Task<> { value = co_await std::move(task); };
        auto running = runner();
        for (int i = 0; i < 1000 && !value; ++i) {
            QCoreApplication::processEvents();
            if (!value) clock.advance(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(value.has_value());
        return std::move(*value);
    }
    void run(QCoro::Task<>&& task) {
        auto done = [&]() -> QCoro::Task<bool> {
            co_await std::move(task);
            co_return true;
        };
        run(done());
    }
    void advance(tessaline::Duration by) { clock.advance(by); }
    void setEarlierClipboard(const QString& text) { pasteboard.externalWrite(text); }
    std::vector<QString> clipboardTypes() const {
        std::vector<QString> types;
        for (const auto& item : pasteboard.content)
            for (const auto& [t, d] : item.types) types.push_back(t);
        return types;
    }
};
