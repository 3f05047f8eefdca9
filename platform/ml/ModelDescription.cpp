#include "platform/ml/ModelDescription.h"

#include "platform/ml/ModelError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace platform::ml {

namespace {

QString q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

[[noreturn]] void malformed(const QString& why) {
    throw ModelError(ModelErrorCode::loadFailed, QStringLiteral("Invalid feature description: ") + why);
}

std::vector<FeatureDescription> featuresFromJson(const QJsonValue& value, const char* key) {
    if (!value.isArray()) malformed(QStringLiteral("\"%1\" is not a list").arg(QLatin1String(key)));
    std::vector<FeatureDescription> features;
    for (const auto& item : value.toArray()) {
        const auto object = item.toObject();
        FeatureDescription feature;
        feature.name = object.value(QLatin1String("name")).toString().toStdString();
        if (feature.name.empty()) malformed(QStringLiteral("a feature has no name"));
        const auto type = dataTypeFromString(object.value(QLatin1String("type")).toString().toStdString());
        if (!type) malformed(QStringLiteral("feature \"%1\" has an unknown type").arg(q(feature.name)));
        feature.type = *type;
        const auto shape = object.value(QLatin1String("shape"));
        if (!shape.isArray()) malformed(QStringLiteral("feature \"%1\" has no shape").arg(q(feature.name)));
        for (const auto& size : shape.toArray()) {
            if (!size.isDouble() || size.toDouble() < -1 || size.toDouble() != static_cast<double>(size.toInteger())) {
                malformed(QStringLiteral("feature \"%1\" has a bad dimension").arg(q(feature.name)));
            }
            feature.shape.push_back(size.toInteger());
        }
        features.push_back(std::move(feature));
    }
    return features;
}

QJsonArray featuresToJson(const std::vector<FeatureDescription>& features) {
    QJsonArray list;
    for (const auto& feature : features) {
        QJsonArray shape;
        for (auto size : feature.shape) shape.append(static_cast<qint64>(size));
        list.append(QJsonObject{{QStringLiteral("name"), q(feature.name)},
                                {QStringLiteral("type"), q(toString(feature.type))},
                                {QStringLiteral("shape"), shape}});
    }
    return list;
}

}  // namespace

bool FeatureDescription::acceptsShape(std::span<const int64_t> actual) const {
    if (actual.size() != shape.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] >= 0 && shape[i] != actual[i]) return false;
        if (actual[i] < 0) return false;
    }
    return true;
}

const FeatureDescription* ModelDescription::input(std::string_view name) const {
    for (const auto& feature : inputs) {
        if (feature.name == name) return &feature;
    }
    return nullptr;
}

const FeatureDescription* ModelDescription::output(std::string_view name) const {
    for (const auto& feature : outputs) {
        if (feature.name == name) return &feature;
    }
    return nullptr;
}

std::vector<std::string> ModelDescription::inputNames() const {
    std::vector<std::string> names;
    for (const auto& feature : inputs) names.push_back(feature.name);
    return names;
}

std::vector<std::string> ModelDescription::outputNames() const {
    std::vector<std::string> names;
    for (const auto& feature : outputs) names.push_back(feature.name);
    return names;
}

ModelDescription ModelDescription::fromJson(const QByteArray& json) {
    QJsonParseError error{};
    const auto document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) malformed(QStringLiteral("not a JSON object"));
    const auto object = document.object();
    ModelDescription description;
    description.inputs = featuresFromJson(object.value(QLatin1String("inputs")), "inputs");
    description.outputs = featuresFromJson(object.value(QLatin1String("outputs")), "outputs");
    return description;
}

QByteArray ModelDescription::toJson() const {
    return QJsonDocument(QJsonObject{{QStringLiteral("inputs"), featuresToJson(inputs)},
                                     {QStringLiteral("outputs"), featuresToJson(outputs)}})
        .toJson(QJsonDocument::Compact);
}

void ModelDescription::validateFeature(const FeatureDescription& description, const MultiArray& value,
                                       std::string_view role) {
    if (!value) {
        throw ModelError(ModelErrorCode::featureMissing,
                         QStringLiteral("Missing %1 feature \"%2\"").arg(q(role), q(description.name)));
    }
    if (value.dataType() != description.type) {
        throw ModelError(
            ModelErrorCode::featureTypeMismatch,
            QStringLiteral("%1 feature \"%2\" has type %3, expected %4")
                .arg(q(role), q(description.name), q(toString(value.dataType())), q(toString(description.type))));
    }
    if (!description.acceptsShape(value.shape())) {
        throw ModelError(
            ModelErrorCode::featureShapeMismatch,
            QStringLiteral("%1 feature \"%2\" has shape %3, expected %4")
                .arg(q(role), q(description.name), q(shapeText(value.shape())), q(shapeText(description.shape))));
    }
}

void ModelDescription::validateInputs(const FeatureProvider& provided) const {
    for (const auto& feature : inputs) validateFeature(feature, provided.featureValue(feature.name), "input");
}

}  // namespace platform::ml
