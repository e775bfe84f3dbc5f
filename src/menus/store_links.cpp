/*
 * Loads the store record from the resources and builds page addresses from it, giving an empty
 * result when a part is missing.
 */
#include "menus/store_links.h"

#include "platform/app.h"
#include "platform/resources.h"

namespace carpark {

void StoreLinks::describe(platform::TypeBuilder<StoreLinks>& t) {
    t.field("storeHost", &StoreLinks::storeHost)
        .field("packageId", &StoreLinks::packageId)
        .field("developerId", &StoreLinks::developerId);
}

std::optional<StoreLinks> StoreLinks::load() {
    StoreLinks links;
    if (!platform::Resources::loadRecord("links", links)) {
        return std::nullopt;
    }
    return links;
}

std::string StoreLinks::pageUrl(std::string_view path, const std::string& id) const {
    // Callers can test for the empty text instead of opening an address that lacks its host or id.
    if (storeHost.empty() || id.empty()) {
        return {};
    }
    return platform::App::buildUrl(storeHost, path, {{"id", id}});
}

} // namespace carpark
