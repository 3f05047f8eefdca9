#include "Corvella/ideas/IdeasViewsQml.h"

extern void qml_register_types_Corvella_Ideas();

namespace corvella {
void registerIdeasViewsTypes() {
    static const bool registered = [] {
        qml_register_types_Corvella_Ideas();
        return true;
    }();
    (void)registered;
}
}  // namespace corvella
