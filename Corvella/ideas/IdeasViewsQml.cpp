#include "Corvella/ideas/IdeasViewsQml.h"

#include "Corvella/reader/ReaderQml.h"

extern void qml_register_types_Corvella_Ideas();

namespace corvella {
void registerIdeasViewsTypes() {
    static const bool registered = [] {
        qml_register_types_Corvella_Ideas();
        // The idea shows its pieces with the reader's piece view and offers.
        registerReaderQml();
        return true;
    }();
    (void)registered;
}
}  // namespace corvella
