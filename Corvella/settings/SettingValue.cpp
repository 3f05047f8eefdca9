#include "Corvella/settings/SettingValue.h"

#include "TessalineUtils/Preferences.h"

namespace corvella {

SettingValue::SettingValue(QObject* parent) : QObject(parent) {
    connect(&tessaline::Preferences::standard(), &tessaline::Preferences::changed, this, [this](const QString& key) {
        if (key == key_) emit valueChanged();
    });
}

void SettingValue::setKey(const QString& key) {
    if (key == key_) return;
    key_ = key;
    emit keyChanged();
    emit valueChanged();
}

void SettingValue::setDefaultValue(const QVariant& value) {
    if (value == default_) return;
    default_ = value;
    emit valueChanged();
}

QVariant SettingValue::value() const {
    const tessaline::Preferences& prefs = tessaline::Preferences::standard();
    if (key_.isEmpty()) return default_;
    switch (default_.typeId()) {
        case QMetaType::Bool:
            return prefs.boolValue(key_, default_.toBool());
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Double:
            return prefs.integer(key_).has_value() ? QVariant(qlonglong(*prefs.integer(key_))) : default_;
        default:
            return prefs.string(key_).has_value() ? QVariant(*prefs.string(key_)) : default_;
    }
}

void SettingValue::setValue(const QVariant& value) {
    if (key_.isEmpty() || value == this->value()) return;
    tessaline::Preferences::standard().setValue(key_, value);
}

}  // namespace corvella

#include "moc_SettingValue.cpp"
