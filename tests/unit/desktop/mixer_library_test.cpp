/*
 * Checks that the mixer library enters the process only when load is first called, and that later
 * calls return the same table of functions.
 */
#include "app/desktop/mixer_library.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

using carpark::desktop::MixerLibrary;

TEST(MixerLibrary, IsLoadedOnFirstUseNotAtStart) {
    // Linking SDL2_mixer again would bring its decoders back into every start-up.
    EXPECT_EQ(dlopen("libSDL2_mixer-2.0.so.0", RTLD_NOW | RTLD_NOLOAD), nullptr);
    std::string error;
    const MixerLibrary* mix = MixerLibrary::load(error);
    ASSERT_NE(mix, nullptr) << error;
    EXPECT_NE(dlopen("libSDL2_mixer-2.0.so.0", RTLD_NOW | RTLD_NOLOAD), nullptr);
    for (const void* f : {reinterpret_cast<const void*>(mix->openAudio),
                          reinterpret_cast<const void*>(mix->getChunk),
                          reinterpret_cast<const void*>(mix->playChannel)}) {
        EXPECT_NE(f, nullptr);
    }
    EXPECT_EQ(MixerLibrary::load(error), mix) << "loaded once for the process";
}

} // namespace
