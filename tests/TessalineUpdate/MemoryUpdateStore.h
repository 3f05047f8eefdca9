#pragma once

#include "TessalineUpdate/UpdateInstallController.h"

// The update facts in memory, as a test sets and reads them.
struct MemoryUpdateStore final : tessaline::UpdateStateStore {
    QString staged, skipped, applied;
    std::optional<QDateTime> reminder;
    QString stagedVersion() const override { return staged; }
    void setStagedVersion(const QString& v) override { staged = v; }
    QString skippedVersion() const override { return skipped; }
    void setSkippedVersion(const QString& v) override { skipped = v; }
    QString lastAppliedVersion() const override { return applied; }
    void setLastAppliedVersion(const QString& v) override { applied = v; }
    std::optional<QDateTime> lastReminder() const override { return reminder; }
    void setLastReminder(const std::optional<QDateTime>& d) override { reminder = d; }
};
