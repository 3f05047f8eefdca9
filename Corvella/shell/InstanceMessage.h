#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace corvella {

// What a later launch hands the running instance: its arguments and the folder they are relative to.
struct InstanceMessage {
    QStringList arguments;
    QString workingDirectory;

    // One line of compact JSON, ending in a newline.
    QByteArray encode() const;
    // None unless the line is an object with an "arguments" array of strings and a "workingDirectory"
    // string: anything else on the socket is not one of our launches.
    static std::optional<InstanceMessage> decode(const QByteArray& line);

    bool operator==(const InstanceMessage&) const = default;
};

}  // namespace corvella
