#include "platform/cloud/CloudKeyValueStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace platform::CloudValueCoding {

namespace {
const QString kData = QStringLiteral("$data");
const QString kDict = QStringLiteral("$dict");
}  // namespace

QJsonValue encode(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Bool:
            return value.toBool();
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return QJsonValue(value.toLongLong());
        case QMetaType::Double:
        case QMetaType::Float:
            return value.toDouble();
        case QMetaType::QString:
            return value.toString();
        case QMetaType::QByteArray:
            return QJsonObject{{kData, QString::fromLatin1(value.toByteArray().toBase64())}};
        case QMetaType::QStringList:
        case QMetaType::QVariantList: {
            QJsonArray array;
            for (const auto& item : value.toList()) array.append(encode(item));
            return array;
        }
        case QMetaType::QVariantMap: {
            QJsonObject inner;
            const QVariantMap map = value.toMap();
            for (auto it = map.begin(); it != map.end(); ++it) inner.insert(it.key(), encode(it.value()));
            return QJsonObject{{kDict, inner}};
        }
        default:
            return QJsonValue(QJsonValue::Null);
    }
}

QVariant decode(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::Bool:
            return value.toBool();
        case QJsonValue::Double: {
            const double d = value.toDouble();
            if (d == static_cast<double>(static_cast<qint64>(d))) return static_cast<qint64>(d);
            return d;
        }
        case QJsonValue::String:
            return value.toString();
        case QJsonValue::Array: {
            QVariantList list;
            for (const auto& item : value.toArray()) list.append(decode(item));
            return list;
        }
        case QJsonValue::Object: {
            const QJsonObject object = value.toObject();
            if (object.size() == 1 && object.contains(kData))
                return QByteArray::fromBase64(object.value(kData).toString().toLatin1());
            QVariantMap map;
            const QJsonObject inner = object.value(kDict).toObject();
            for (auto it = inner.begin(); it != inner.end(); ++it) map.insert(it.key(), decode(it.value()));
            return map;
        }
        default:
            return {};
    }
}

QByteArray encodedBytes(const QVariant& value) {
    // Wrapped in an array so that scalars make a valid document.
    return QJsonDocument(QJsonArray{encode(value)}).toJson(QJsonDocument::Compact);
}

}  // namespace platform::CloudValueCoding

#include "moc_CloudKeyValueStore.cpp"
#include "moc_FakeCloudKeyValueStore.cpp"
