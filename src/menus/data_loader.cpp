/*
 * Publishes the menu's record through Instance while it lives and makes it the current car
 * showcase.
 */
#include "menus/data_loader.h"

namespace carpark {

void DataLoader::describe(platform::TypeBuilder<DataLoader>& t) {
    (void)t;
}

void DataLoader::onCreate() {
    Instance = this;
    becomeCurrent();
}

void DataLoader::onDestroy() {
    if (Instance.get() == this) {
        Instance.reset();
    }
}

} // namespace carpark
