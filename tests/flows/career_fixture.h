#pragma once
// The career flow on the shipped content: the career menu (build index 0) and its routes.
#include "flow_fixture.h"

#include "menus/data_loader.h"

namespace flows {

class CareerFlow : public FlowFixture {
  protected:
    void SetUp() override { startFlow("builds/career.json"); }

    /// The career menu as the program opens it, past its start-up.
    void openMenu() { openIndex(0, 3); }

    carpark::Settings& settings() {
        carpark::Settings* s = carpark::Settings::Instance();
        EXPECT_NE(s, nullptr);
        return *s;
    }
    carpark::DataLoader& record() { return *carpark::DataLoader::Instance; }

    /// From the main panel onto the car page, browsing to car index.
    void toCar(int index) {
        press("/UI/MainMenu/Play");
        for (int i = 0; i < index; ++i) {
            press("/UI/CarSelection/Next");
        }
    }
};

} // namespace flows
