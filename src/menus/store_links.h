#pragma once
// Where the app-store pages live. The host and identifiers are settings of the shipped content
// (Resources/links.json), never written in code.
#include "platform/reflection.h"

#include <optional>
#include <string>

namespace carpark {

struct StoreLinks {
    static void describe(platform::TypeBuilder<StoreLinks>& t);

    std::string storeHost;   // e.g. the app store's host name, without scheme
    std::string packageId;   // the game's package identifier
    std::string developerId; // the developer's store name

    /// The record from Resources/links.json, or nothing (one logged error) when it is absent
    /// or bad. Read on each call: it is used only when the player presses a button.
    static std::optional<StoreLinks> load();
    /// The https address of store path with query id = value; empty when host or value is.
    std::string pageUrl(std::string_view path, const std::string& id) const;
};

} // namespace carpark
