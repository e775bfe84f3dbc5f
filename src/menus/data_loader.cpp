#include "menus/data_loader.h"

namespace carpark {

void DataLoader::describe(platform::TypeBuilder<DataLoader>& t) {
    (void)t;
}

} // namespace carpark
