#pragma once

#include <QRect>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace platform {

// A range of a field's text in UTF-16 units of its value.
struct TextRange {
    qint64 location = 0;
    qint64 length = 0;
    bool operator==(const TextRange&) const = default;
};

// One element of another application, read over the accessibility bus. Every read is a fresh call
// that blocks for at most the time-out the element was fetched with; none means the answer was
// missing, of the wrong kind, or late.
class AccessibleElement {
public:
    virtual ~AccessibleElement() = default;
    // Whether the element takes secrets (role "password text"); none when the role cannot be read.
    virtual std::optional<bool> isPasswordField() const = 0;
    virtual std::optional<QString> value() const = 0;
    virtual std::optional<QString> placeholder() const = 0;
    virtual std::optional<qint64> processIdentifier() const = 0;
    // The selection, or the caret as an empty range.
    virtual std::optional<TextRange> selectedRange() const = 0;
    // Screen rectangles, origin at the top left of the primary screen, y downwards.
    virtual std::optional<QRect> frame() const = 0;
    virtual std::optional<QRect> boundsForRange(TextRange range) const = 0;
    // Stays the same while the same element of the same application is meant.
    virtual QString identity() const = 0;
};

// The desktop as the accessibility bus and the window manager show it.
class AccessibilityClient {
public:
    virtual ~AccessibilityClient() = default;
    // The element with the keyboard focus, or none.
    virtual std::shared_ptr<AccessibleElement> focusedElement(std::chrono::milliseconds timeout) = 0;
    // The window manager's active window, or none.
    virtual std::optional<std::uint64_t> activeWindow() = 0;

    static AccessibilityClient& shared();
    static void setSharedForTesting(AccessibilityClient* client);
};

class FakeAccessibleElement : public AccessibleElement {
public:
    std::optional<bool> isPasswordField() const override { return password; }
    std::optional<QString> value() const override { return text; }
    std::optional<QString> placeholder() const override { return placeholderText; }
    std::optional<qint64> processIdentifier() const override { return pid; }
    std::optional<TextRange> selectedRange() const override { return selection; }
    std::optional<QRect> frame() const override { return elementFrame; }
    std::optional<QRect> boundsForRange(TextRange) const override { return rangeBounds; }
    QString identity() const override { return id; }

    std::optional<bool> password = false;
    std::optional<QString> text;
    std::optional<QString> placeholderText;
    std::optional<qint64> pid = 4242;
    std::optional<TextRange> selection;
    std::optional<QRect> elementFrame;
    std::optional<QRect> rangeBounds;
    QString id = QStringLiteral("fake:/field");
};

class FakeAccessibilityClient : public AccessibilityClient {
public:
    std::shared_ptr<AccessibleElement> focusedElement(std::chrono::milliseconds timeout) override {
        ++reads;
        lastTimeout = timeout;
        return focused;
    }
    std::optional<std::uint64_t> activeWindow() override { return window; }

    std::shared_ptr<FakeAccessibleElement> focused;
    std::optional<std::uint64_t> window = 1;
    int reads = 0;
    std::chrono::milliseconds lastTimeout{0};
};

}  // namespace platform
