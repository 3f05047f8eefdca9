#include "platform/places/PlaceService.h"

namespace platform::places {

namespace {

class NoPlaceService final : public PlaceService {
public:
    QCoro::Task<std::optional<PlaceMatch>> search(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QByteArray>> snapshot(double, double, int, double) override { co_return std::nullopt; }
};

}  // namespace

PlaceService& PlaceService::standard() {
    static NoPlaceService service;
    return service;
}

}  // namespace platform::places
