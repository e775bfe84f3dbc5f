#include "menus/data_loader.h"

#include "prefs/settings.h"

namespace carpark {

platform::Ref<DataLoader> DataLoader::Instance;

void DataLoader::describe(platform::TypeBuilder<DataLoader>& t) { (void)t; }

void DataLoader::onCreate() {
    Instance = this;
}

void DataLoader::onDestroy() {
    if (Instance.get() == this) {
        Instance.reset();
    }
}

platform::SceneObject* DataLoader::currentCar() const {
    if (CurrentActiveCarIndex < 0 || static_cast<std::size_t>(CurrentActiveCarIndex) >= Cars.size()) {
        return nullptr;
    }
    return Cars[static_cast<std::size_t>(CurrentActiveCarIndex)].get();
}

const Settings& menuSettings() {
    if (const Settings* s = Settings::Instance()) {
        return *s;
    }
    static const Settings defaults;
    return defaults;
}

} // namespace carpark
