// Listens on the accessibility bus as a screen reader does and prints, one a line, each
// notification or alert that starts showing: its role and name, separated by a tab. Prints "ready"
// once it listens. Sources with no state at all are left out, as screen readers leave them out.
// Like a screen reader it first tells the desktop that one runs, so toolkits started from then on
// join the accessibility bus.
#include <atspi/atspi.h>
#include <gio/gio.h>
#include <cstdio>

namespace {

void showing(AtspiEvent* event, void*) {
    if (event->source && event->detail1 == 1) {
        GError* error = nullptr;
        const AtspiRole role = atspi_accessible_get_role(event->source, &error);
        if (!error && (role == ATSPI_ROLE_NOTIFICATION || role == ATSPI_ROLE_ALERT)) {
            AtspiStateSet* states = atspi_accessible_get_state_set(event->source);
            GArray* held = states ? atspi_state_set_get_states(states) : nullptr;
            gchar* name = atspi_accessible_get_name(event->source, &error);
            if (!error && held && held->len > 0) {
                gchar* roleName = atspi_role_get_name(role);
                std::printf("%s\t%s\n", roleName, name ? name : "");
                std::fflush(stdout);
                g_free(roleName);
            }
            g_free(name);
            if (held) g_array_free(held, TRUE);
            if (states) g_object_unref(states);
        }
        if (error) g_error_free(error);
    }
    g_boxed_free(atspi_event_get_type(), event);
}

}  // namespace

bool announceScreenReader() {
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!session) return false;
    GVariant* reply = g_dbus_connection_call_sync(
        session, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
        g_variant_new("(ssv)", "org.a11y.Status", "ScreenReaderEnabled", g_variant_new_boolean(TRUE)), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
    g_object_unref(session);
    return reply != nullptr;
}

int main() {
    if (!announceScreenReader() || atspi_init() > 1) return 1;
    AtspiEventListener* listener = atspi_event_listener_new(showing, nullptr, nullptr);
    if (!atspi_event_listener_register(listener, "object:state-changed:showing", nullptr)) return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    atspi_event_main();
    return 0;
}
