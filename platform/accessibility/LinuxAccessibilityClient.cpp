#include "platform/accessibility/AccessibilityBus.h"
#include "platform/accessibility/AccessibleElement.h"
#include "platform/accessibility/RootWindowProperty.h"
#include "platform/display/DisplayLoss.h"

#include <unistd.h>
#include <cstring>

// glib names a struct member `signals`, which Qt's keyword macro would rewrite.
#undef signals
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <atspi/atspi.h>

#include <functional>

namespace platform {

namespace {

// Runs an AT-SPI call; a reported error or a late answer reads as none.
template <typename T, typename Call>
std::optional<T> ask(Call&& call) {
    GError* error = nullptr;
    T result = call(&error);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    return result;
}

// AT-SPI counts characters as code points; the callers count UTF-16 units.
qint64 utf16Offset(const QString& text, qint64 codePoints) {
    qint64 units = 0;
    for (qint64 k = 0; k < codePoints && units < text.size(); ++k)
        units += text[units].isHighSurrogate() && units + 1 < text.size() ? 2 : 1;
    return units + std::max<qint64>(0, codePoints - units);
}

qint64 codePointOffset(const QString& text, qint64 units) {
    qint64 points = 0;
    for (qint64 k = 0; k < units && k < text.size(); ++k, ++points)
        if (text[k].isHighSurrogate() && k + 1 < text.size()) ++k;
    return points;
}

std::optional<QRect> rectOf(AtspiRect* r) {
    if (!r) return std::nullopt;
    const QRect rect(r->x, r->y, r->width, r->height);
    g_free(r);
    return rect;
}

class AtspiElement final : public AccessibleElement {
public:
    AtspiElement(AtspiAccessible* accessible, int timeoutMs)
        : accessible_(static_cast<AtspiAccessible*>(g_object_ref(accessible))), timeoutMs_(timeoutMs) {}
    ~AtspiElement() override { g_object_unref(accessible_); }

    std::optional<bool> isPasswordField() const override {
        arm();
        const auto role = ask<AtspiRole>([&](GError** e) { return atspi_accessible_get_role(accessible_, e); });
        if (!role) return std::nullopt;
        return *role == ATSPI_ROLE_PASSWORD_TEXT;
    }

    std::optional<QString> value() const override {
        arm();
        AtspiText* text = atspi_accessible_get_text_iface(accessible_);
        if (!text) return std::nullopt;
        const auto count = ask<gint>([&](GError** e) { return atspi_text_get_character_count(text, e); });
        std::optional<QString> out;
        if (count) {
            gchar* chars =
                ask<gchar*>([&](GError** e) { return atspi_text_get_text(text, 0, *count, e); }).value_or(nullptr);
            if (chars) {
                out = QString::fromUtf8(chars);
                g_free(chars);
            }
        }
        g_object_unref(text);
        return out;
    }

    std::optional<QString> placeholder() const override {
        arm();
        GHashTable* attributes = ask<GHashTable*>([&](GError** e) {
                                     return atspi_accessible_get_attributes(accessible_, e);
                                 }).value_or(nullptr);
        if (!attributes) return std::nullopt;
        std::optional<QString> out;
        if (const auto* p = static_cast<const char*>(g_hash_table_lookup(attributes, "placeholder-text")))
            out = QString::fromUtf8(p);
        g_hash_table_unref(attributes);
        return out;
    }

    std::optional<qint64> processIdentifier() const override {
        arm();
        const auto pid = ask<guint>([&](GError** e) { return atspi_accessible_get_process_id(accessible_, e); });
        if (!pid || *pid == 0) return std::nullopt;
        return qint64(*pid);
    }

    std::optional<TextRange> selectedRange() const override {
        arm();
        AtspiText* text = atspi_accessible_get_text_iface(accessible_);
        if (!text) return std::nullopt;
        std::optional<TextRange> points;
        const auto selections = ask<gint>([&](GError** e) { return atspi_text_get_n_selections(text, e); });
        if (selections && *selections > 0) {
            AtspiRange* r =
                ask<AtspiRange*>([&](GError** e) { return atspi_text_get_selection(text, 0, e); }).value_or(nullptr);
            if (r) {
                points = TextRange{r->start_offset, r->end_offset - r->start_offset};
                g_free(r);
            }
        } else if (const auto caret = ask<gint>([&](GError** e) { return atspi_text_get_caret_offset(text, e); })) {
            points = TextRange{*caret, 0};
        }
        g_object_unref(text);
        if (!points) return std::nullopt;
        const QString content = value().value_or(QString());
        const qint64 start = utf16Offset(content, points->location);
        return TextRange{start, utf16Offset(content, points->location + points->length) - start};
    }

    std::optional<QRect> frame() const override {
        arm();
        AtspiComponent* component = atspi_accessible_get_component_iface(accessible_);
        if (!component) return std::nullopt;
        auto rect = rectOf(ask<AtspiRect*>([&](GError** e) {
                               return atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, e);
                           }).value_or(nullptr));
        g_object_unref(component);
        return rect;
    }

    std::optional<QRect> boundsForRange(TextRange range) const override {
        arm();
        AtspiText* text = atspi_accessible_get_text_iface(accessible_);
        if (!text) return std::nullopt;
        const QString content = value().value_or(QString());
        const gint start = gint(codePointOffset(content, range.location));
        const gint end = gint(codePointOffset(content, range.location + range.length));
        std::optional<QRect> rect;
        if (end > start) {
            rect = rectOf(ask<AtspiRect*>([&](GError** e) {
                              return atspi_text_get_range_extents(text, start, end, ATSPI_COORD_TYPE_SCREEN, e);
                          }).value_or(nullptr));
        } else {
            rect = rectOf(ask<AtspiRect*>([&](GError** e) {
                              return atspi_text_get_character_extents(text, start, ATSPI_COORD_TYPE_SCREEN, e);
                          }).value_or(nullptr));
            // Past the last character: the right edge of the one before it.
            if ((!rect || rect->isEmpty()) && start > 0) {
                if (auto before = rectOf(ask<AtspiRect*>([&](GError** e) {
                                             return atspi_text_get_character_extents(text, start - 1,
                                                                                     ATSPI_COORD_TYPE_SCREEN, e);
                                         }).value_or(nullptr));
                    before && !before->isEmpty())
                    rect = QRect(before->x() + before->width(), before->y(), 1, before->height());
            }
        }
        g_object_unref(text);
        return rect;
    }

    QString identity() const override {
        const auto* object = reinterpret_cast<const AtspiObject*>(accessible_);
        const char* bus = object->app ? object->app->bus_name : "";
        return QString::fromUtf8(bus) + u':' + QString::fromUtf8(object->path ? object->path : "");
    }

    AtspiAccessible* accessible() const { return accessible_; }

private:
    // The time-out is one setting for the whole library; every call sets it again.
    void arm() const { atspi_set_timeout(timeoutMs_, timeoutMs_); }

    AtspiAccessible* accessible_;
    int timeoutMs_;
};

// The element's current states, read afresh (the library caches them).
AtspiStateSet* stateSet(AtspiAccessible* accessible) {
    atspi_accessible_clear_cache(accessible);
    return atspi_accessible_get_state_set(accessible);
}

bool hasState(AtspiAccessible* accessible, AtspiStateType state) {
    AtspiStateSet* set = stateSet(accessible);
    if (!set) return false;
    const bool has = atspi_state_set_contains(set, state);
    g_object_unref(set);
    return has;
}

// The last element that reported gaining the focus; the bus tells no one which element has it.
AtspiAccessible* lastFocused = nullptr;

void rememberFocused(const AtspiEvent* event) {
    if (event->source && event->detail1 == 1) {
        if (lastFocused) g_object_unref(lastFocused);
        lastFocused = static_cast<AtspiAccessible*>(g_object_ref(event->source));
    }
}

class LinuxAccessibilityClient final : public AccessibilityClient {
public:
    LinuxAccessibilityClient() {
        AccessibilityBus::addFocusListener(rememberFocused);
        AccessibilityBus::checkSoon();
    }
    ~LinuxAccessibilityClient() override {
        DisplayLoss::close(display_);
    }

    std::shared_ptr<AccessibleElement> focusedElement(std::chrono::milliseconds timeout) override {
        if (!AccessibilityBus::ready(timeout)) return nullptr;
        const int ms = int(timeout.count());
        atspi_set_timeout(ms, ms);
        if (lastFocused && hasState(lastFocused, ATSPI_STATE_FOCUSED))
            return std::make_shared<AtspiElement>(lastFocused, ms);
        AtspiAccessible* found = searchFocused();
        if (!found) return nullptr;
        auto element = std::make_shared<AtspiElement>(found, ms);
        g_object_unref(found);
        return element;
    }

    std::optional<std::uint64_t> activeWindow() override {
        if (!display_) {
            display_ = XOpenDisplay(nullptr);
            DisplayLoss::watch(display_);
        }
        if (!DisplayLoss::usable(display_)) return std::nullopt;
        static const Atom property = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
        const auto items = rootWindowProperty(display_, property, XA_WINDOW, 32, 1);
        unsigned long window = 0;
        if (!items || items->size() != qsizetype(sizeof window)) return std::nullopt;
        std::memcpy(&window, items->constData(), sizeof window);
        if (window == 0) return std::nullopt;
        return window;
    }

private:
    // Calls `visit` with each child of `node` until `done` holds.
    template <typename Visit, typename Done>
    static void forEachChild(AtspiAccessible* node, Visit&& visit, Done&& done) {
        const gint n = ask<gint>([&](GError** e) { return atspi_accessible_get_child_count(node, e); }).value_or(0);
        for (gint k = 0; k < n && !done(); ++k) {
            AtspiAccessible* child = ask<AtspiAccessible*>([&](GError** e) {
                                         return atspi_accessible_get_child_at_index(node, k, e);
                                     }).value_or(nullptr);
            if (!child) continue;
            visit(child);
            g_object_unref(child);
        }
    }

    // The focused element inside the active window of any application, looked for depth first and
    // within a bound, for when no focus event was seen (focus given before we listened).
    static AtspiAccessible* searchFocused() {
        AtspiAccessible* desktop = atspi_get_desktop(0);
        if (!desktop) return nullptr;
        AtspiAccessible* found = nullptr;
        int budget = 3000;
        auto done = [&] { return found != nullptr || budget < 0; };
        std::function<void(AtspiAccessible*)> walk = [&](AtspiAccessible* node) {
            if (done() || --budget < 0) return;
            AtspiStateSet* states = stateSet(node);
            if (!states) return;
            const bool focused = atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
            // A hidden subtree holds no focus, and a list or table that manages its descendants
            // reports its focused row by event; walking either costs a call per node for nothing.
            const bool descend = atspi_state_set_contains(states, ATSPI_STATE_SHOWING) &&
                                 !atspi_state_set_contains(states, ATSPI_STATE_MANAGES_DESCENDANTS);
            g_object_unref(states);
            if (focused) {
                found = static_cast<AtspiAccessible*>(g_object_ref(node));
                return;
            }
            if (descend) forEachChild(node, walk, done);
        };
        forEachChild(
            desktop,
            [&](AtspiAccessible* app) {
                // Our own tree cannot answer while this thread waits for it: every call would time out.
                const auto pid = ask<guint>([&](GError** e) { return atspi_accessible_get_process_id(app, e); });
                if (pid && *pid == guint(getpid())) return;
                forEachChild(
                    app,
                    [&](AtspiAccessible* window) {
                        if (hasState(window, ATSPI_STATE_ACTIVE)) walk(window);
                    },
                    done);
            },
            done);
        g_object_unref(desktop);
        return found;
    }

    Display* display_ = nullptr;
};

AccessibilityClient* testing = nullptr;

}  // namespace

AccessibilityClient& AccessibilityClient::shared() {
    if (testing) return *testing;
    static LinuxAccessibilityClient client;
    return client;
}

void AccessibilityClient::setSharedForTesting(AccessibilityClient* client) {
    testing = client;
}

}  // namespace platform
