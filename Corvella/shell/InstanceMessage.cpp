#include "Corvella/shell/InstanceMessage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace corvella {

QByteArray InstanceMessage::encode() const {
    const QJsonObject message{{"arguments", QJsonArray::fromStringList(arguments)},
                              {"workingDirectory", workingDirectory}};
    return QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<InstanceMessage> InstanceMessage::decode(const QByteArray& line) {
    const QJsonDocument doc = QJsonDocument::fromJson(line);
    if (!doc.isObject()) return std::nullopt;
    const QJsonObject object = doc.object();
    const QJsonValue arguments = object.value(QLatin1String("arguments"));
    const QJsonValue folder = object.value(QLatin1String("workingDirectory"));
    if (!arguments.isArray() || !folder.isString()) return std::nullopt;
    InstanceMessage message;
    message.workingDirectory = folder.toString();
    for (const QJsonValue& value : arguments.toArray()) {
        if (!value.isString()) return std::nullopt;
        message.arguments << value.toString();
    }
    return message;
}

}  // namespace corvella
