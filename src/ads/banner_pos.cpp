/*
 * Turns a banner position into text and reads one from a scene value, which may hold a number or a
 * name. Anything else is reported through the field context and leaves the output as it was.
 */
#include "ads/banner_pos.h"

namespace carpark {

const char* toString(BannerPos pos) {
    return pos == BannerPos::Top ? "Top" : "Bottom";
}

} // namespace carpark

void platform::FieldTraits<carpark::BannerPos>::read(const platform::Value& v,
                                                     carpark::BannerPos& out,
                                                     platform::FieldContext& ctx) {
    if (v.isNumber()) {
        double d = v.asNumber();
        // Compared before the cast, so 0.5 is refused instead of being cut to 0.
        if (d == 0 || d == 1) {
            out = static_cast<carpark::BannerPos>(static_cast<int>(d));
            return;
        }
        return ctx.error("a banner position is 0 (Top) or 1 (Bottom)");
    }
    if (v.isString()) {
        if (v.asString() == "Top") {
            out = carpark::BannerPos::Top;
            return;
        }
        if (v.asString() == "Bottom") {
            out = carpark::BannerPos::Bottom;
            return;
        }
    }
    ctx.error(std::string("expected a banner position (\"Top\", \"Bottom\", 0 or 1), found ") +
              v.kindName());
}
