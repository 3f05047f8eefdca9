#include "Corvella/dictation/FocusedFieldSnapshot.h"

#include "platform/accessibility/Accessibility.h"
#include "platform/accessibility/AccessibleElement.h"
#include "platform/display/DisplayLoss.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTextBoundaryFinder>

namespace corvella {

namespace {

using namespace std::chrono_literals;
using platform::AccessibleElement;

constexpr auto learningTimeout = 500ms;
constexpr auto waitingTimeout = 100ms;
constexpr qsizetype maximumValueLength = 20'000;
constexpr qsizetype prefixUnits = 64;

std::shared_ptr<AccessibleElement> focused(std::chrono::milliseconds timeout) {
    // The field went with the display: asking for it would only wait out the timeout, during the quit.
    if (platform::DisplayLoss::lost(platform::DisplayLoss::applicationDisplay())) return nullptr;
    if (!platform::Accessibility::shared().isTrusted()) return nullptr;
    return platform::AccessibilityClient::shared().focusedElement(timeout);
}

bool isPasswordField(const AccessibleElement& element) {
    return element.isPasswordField().value_or(false);
}

bool showsOnlyPlaceholder(const AccessibleElement& element, const QString& value) {
    const auto placeholder = element.placeholder();
    return placeholder && !placeholder->isEmpty() && *placeholder == value;
}

// Counted as user-perceived characters, but only when the UTF-16 length leaves a doubt.
bool isTooLong(const QString& value) {
    if (value.size() <= maximumValueLength) return false;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, value);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        if (++count > maximumValueLength) return true;
    return false;
}

}  // namespace

std::optional<FocusedFieldSnapshot> FocusedFieldSnapshot::read() {
    const auto element = focused(learningTimeout);
    if (!element || isPasswordField(*element)) return std::nullopt;
    const auto value = element->value();
    if (!value || showsOnlyPlaceholder(*element, *value)) return std::nullopt;
    if (value->isEmpty() || isTooLong(*value)) return std::nullopt;
    const auto pid = element->processIdentifier();
    if (!pid) return std::nullopt;
    return FocusedFieldSnapshot{qint32(*pid), *value};
}

std::optional<QRect> FocusedFieldSnapshot::caretBounds() {
    const auto element = focused(waitingTimeout);
    if (!element) return std::nullopt;
    const auto frame = elementFrame(*element);
    const auto caret = selectionBounds(*element);
    if (caret) {
        const bool plausible = frame ? frame->adjusted(-2, -2, 2, 2).contains(caret->topLeft()) : caret->height() > 0;
        if (plausible) return screenRect(*caret);
    }
    if (frame && frame->height() > 0 && frame->height() <= 120) return screenRect(*frame);
    return std::nullopt;
}

std::optional<tessaline::CaretText> FocusedFieldSnapshot::textAroundCaret() {
    const auto element = focused(waitingTimeout);
    if (!element || isPasswordField(*element)) return std::nullopt;
    const auto range = element->selectedRange();
    if (!range || range->location < 0 || range->length < 0) return std::nullopt;
    const auto value = element->value();
    if (!value || showsOnlyPlaceholder(*element, *value)) return std::nullopt;
    if (range->location > value->size()) return std::nullopt;
    const qsizetype start = std::max<qsizetype>(range->location - prefixUnits, 0);
    const qsizetype end = std::min<qsizetype>(range->location + range->length, value->size());
    // Cutting may split a surrogate pair; the lone half becomes U+FFFD.
    auto whole = [](QString part) {
        for (qsizetype i = 0; i < part.size(); ++i) {
            if (part[i].isHighSurrogate() && i + 1 < part.size() && part[i + 1].isLowSurrogate())
                ++i;
            else if (part[i].isSurrogate())
                part[i] = QChar::ReplacementCharacter;
        }
        return part;
    };
    return tessaline::CaretText{whole(value->mid(start, range->location - start)), whole(value->mid(end, prefixUnits))};
}

std::optional<QRect> FocusedFieldSnapshot::elementFrame(const platform::AccessibleElement& element) {
    return element.frame();
}

std::optional<QRect> FocusedFieldSnapshot::selectionBounds(const platform::AccessibleElement& element) {
    const auto range = element.selectedRange();
    if (!range) return std::nullopt;
    return element.boundsForRange(*range);
}

std::optional<QRect> FocusedFieldSnapshot::screenRect(const QRect& rect) {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) return std::nullopt;
    const qreal ratio = primary->devicePixelRatio();
    if (ratio == 1.0) return rect;
    return QRectF(rect.x() / ratio, rect.y() / ratio, rect.width() / ratio, rect.height() / ratio).toRect();
}

}  // namespace corvella
