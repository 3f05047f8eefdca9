#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QString>
#include <exception>
#include <functional>

namespace tessaline {
class Preferences;
}

namespace tessaline::StoredList {

// Thrown by an element decoder for an element it cannot read.
struct BrokenElement : std::exception {};

template <typename T>
struct Read {
    QList<T> elements;
    bool complete = false;  // a JSON array whose every element was read
};

// Reads a stored JSON array element by element, so one broken element costs only itself.
template <typename T>
Read<T> decode(const QByteArray& data, const std::function<T(const QJsonValue&)>& element) {
    Read<T> read;
    const QJsonDocument doc = QJsonDocument::fromJson(data);
    if (!doc.isArray()) return read;
    read.complete = true;
    for (const QJsonValue& value : doc.array()) {
        try {
            read.elements.append(element(value));
        } catch (const std::exception&) {
            read.complete = false;
        }
    }
    return read;
}

template <typename T, typename F>
Read<T> decode(const QByteArray& data, F element) {
    return decode<T>(data, std::function<T(const QJsonValue&)>(element));
}

// Before a save replaces stored data that does not read back whole, the original is kept under
// "<key>.unreadable" so nothing the user had is lost for good.
void setAsideIfUnreadable(Preferences& prefs, const QString& key,
                          const std::function<bool(const QByteArray&)>& readsWhole);

}  // namespace tessaline::StoredList
