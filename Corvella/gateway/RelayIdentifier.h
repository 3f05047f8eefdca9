#pragma once

#include <QByteArray>
#include <QString>

namespace corvella::gateway {

// Identifiers the relay issues go into request paths; only plain tokens are taken, so that an
// identifier can never change which path receives the gateway's secret.
bool isPlainRelayToken(const QString& id);
// One percent-escaped path segment.
QByteArray relayPathSegment(const QString& id);

}  // namespace corvella::gateway
