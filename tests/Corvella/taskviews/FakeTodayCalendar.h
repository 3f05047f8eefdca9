#pragma once

#include "Corvella/taskviews/TodayCalendar.h"

#include <QObject>
#include <QPointer>
#include <utility>
#include <vector>

namespace corvella::testing {

// The day's meetings as a test sets them; `tell` is the monitor having read the calendar again.
class FakeTodayCalendar final : public TodayCalendar {
public:
    bool authorized = true;
    QList<Meeting> meetings;
    int refreshes = 0;

    bool isAuthorized() const override { return authorized; }
    QList<Meeting> todaysMeetings() const override { return meetings; }
    void refresh() override { ++refreshes; }
    QMetaObject::Connection followChanges(QObject* context, std::function<void()> onChange) override {
        followers_.emplace_back(context, std::move(onChange));
        return {};
    }
    void tell() {
        for (auto& [context, onChange] : followers_)
            if (context) onChange();
    }

private:
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> followers_;
};

}  // namespace corvella::testing
