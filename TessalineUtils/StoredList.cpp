#include "TessalineUtils/StoredList.h"

#include "TessalineUtils/Preferences.h"

namespace tessaline::StoredList {

void setAsideIfUnreadable(Preferences& prefs, const QString& key,
                          const std::function<bool(const QByteArray&)>& readsWhole) {
    const auto stored = prefs.storedObject(key);
    if (!stored) return;
    const bool isData = stored->typeId() == QMetaType::QByteArray;
    if (isData && readsWhole(stored->toByteArray())) return;
    prefs.setValue(key + QStringLiteral(".unreadable"), *stored);
}

}  // namespace tessaline::StoredList
