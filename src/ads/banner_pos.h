#pragma once
#include "platform/reflection.h"

namespace carpark {

/// Where the initializer asks for the standard banner. The banner is placed at the top either
/// way; the value is kept because scenes set it.
enum class BannerPos { Top = 0, Bottom = 1 };

/// The name of a position ("Top", "Bottom").
const char* toString(BannerPos pos);

} // namespace carpark

/// Scenes give a banner position as its number (0, 1) or its name ("Top", "Bottom").
template <> struct platform::FieldTraits<carpark::BannerPos> {
    static void read(const platform::Value& v, carpark::BannerPos& out,
                     platform::FieldContext& ctx);
};
