#include "TessalineErrors/DiagnosticPayload.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tessaline {

namespace {

QJsonObject payloadTree(const QByteArray& json) {
    return QJsonDocument::fromJson(json).object();
}
QByteArray payloadTreeBytes(const QJsonValue& v) {
    return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
}
QString payloadTime(const QDateTime& t) {
    return t.toUTC().toString(Qt::ISODate);
}

}  // namespace

QByteArray DiagnosticPayload::toJson() const {
    QJsonArray crashList, hangList;
    for (const Crash& c : crashes) {
        QJsonObject meta{{QStringLiteral("applicationBuildVersion"), c.buildVersion}};
        if (c.exceptionType) meta.insert(QStringLiteral("exceptionType"), *c.exceptionType);
        if (c.exceptionCode) meta.insert(QStringLiteral("exceptionCode"), *c.exceptionCode);
        if (c.signal) meta.insert(QStringLiteral("signal"), *c.signal);
        if (c.terminationReason) meta.insert(QStringLiteral("terminationReason"), *c.terminationReason);
        crashList.append(QJsonObject{{QStringLiteral("callStackTree"), payloadTree(c.callStackTree)},
                                     {QStringLiteral("diagnosticMetaData"), meta}});
    }
    for (const Hang& h : hangs)
        hangList.append(QJsonObject{{QStringLiteral("callStackTree"), payloadTree(h.callStackTree)},
                                    {QStringLiteral("diagnosticMetaData"),
                                     QJsonObject{{QStringLiteral("applicationBuildVersion"), h.buildVersion},
                                                 {QStringLiteral("hangDuration"), h.seconds}}}});
    const QJsonObject o{{QStringLiteral("timeStampBegin"), payloadTime(timeStampBegin)},
                        {QStringLiteral("timeStampEnd"), payloadTime(timeStampEnd)},
                        {QStringLiteral("crashDiagnostics"), crashList},
                        {QStringLiteral("hangDiagnostics"), hangList}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<DiagnosticPayload> DiagnosticPayload::fromJson(const QByteArray& json) {
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    DiagnosticPayload p;
    p.timeStampBegin = QDateTime::fromString(o.value(QLatin1String("timeStampBegin")).toString(), Qt::ISODate);
    p.timeStampEnd = QDateTime::fromString(o.value(QLatin1String("timeStampEnd")).toString(), Qt::ISODate);
    auto number = [](const QJsonObject& meta, const char* key) -> std::optional<qint64> {
        const QJsonValue v = meta.value(QLatin1String(key));
        return v.isDouble() ? std::optional<qint64>(qint64(v.toDouble())) : std::nullopt;
    };
    for (const QJsonValue& v : o.value(QLatin1String("crashDiagnostics")).toArray()) {
        const QJsonObject d = v.toObject();
        const QJsonObject meta = d.value(QLatin1String("diagnosticMetaData")).toObject();
        Crash c;
        c.callStackTree = payloadTreeBytes(d.value(QLatin1String("callStackTree")));
        c.buildVersion = meta.value(QLatin1String("applicationBuildVersion")).toString();
        c.exceptionType = number(meta, "exceptionType");
        c.exceptionCode = number(meta, "exceptionCode");
        c.signal = number(meta, "signal");
        if (meta.value(QLatin1String("terminationReason")).isString())
            c.terminationReason = meta.value(QLatin1String("terminationReason")).toString();
        p.crashes << c;
    }
    for (const QJsonValue& v : o.value(QLatin1String("hangDiagnostics")).toArray()) {
        const QJsonObject d = v.toObject();
        const QJsonObject meta = d.value(QLatin1String("diagnosticMetaData")).toObject();
        p.hangs << Hang{payloadTreeBytes(d.value(QLatin1String("callStackTree"))),
                        meta.value(QLatin1String("applicationBuildVersion")).toString(),
                        meta.value(QLatin1String("hangDuration")).toDouble()};
    }
    return p;
}

}  // namespace tessaline
