// The LV2 entry point: the framework's descriptor, with an instantiate that first reads the host's options the way
// hosts write them. The framework's own entry point is renamed for this file's sake by the LV2 build.
#undef lv2_descriptor

#include "lv2/atom/atom.h"
#include "lv2/core/lv2.h"
#include "lv2/options/options.h"
#include "lv2/urid/urid.h"

#include <cstring>
#include <vector>

extern "C" const LV2_Descriptor* juce_lv2_descriptor (uint32_t index);

namespace
{
const LV2_Descriptor* framework = nullptr;

const void* featureData (const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, uri) == 0)
            return (*f)->data;

    return nullptr;
}

/** Some hosts (Audacity 3.2) give an integer option such as the maximum block length as a 64-bit value typed
    atom:Int, whose size the framework's reader checks against 32 bits: it then finds no block length and refuses to
    instantiate. Such an option is handed on typed atom:Long, which is what its eight bytes hold; every other option
    and feature is handed on as the host gave it. */
LV2_Handle instantiate (const LV2_Descriptor* descriptor, double sampleRate, const char* bundlePath,
                        const LV2_Feature* const* features)
{
    const auto* map = static_cast<const LV2_URID_Map*> (featureData (features, LV2_URID__map));
    const auto* options = static_cast<const LV2_Options_Option*> (featureData (features, LV2_OPTIONS__options));

    if (map == nullptr || options == nullptr)
        return framework->instantiate (descriptor, sampleRate, bundlePath, features);

    const LV2_URID atomInt = map->map (map->handle, LV2_ATOM__Int);
    const LV2_URID atomLong = map->map (map->handle, LV2_ATOM__Long);
    std::vector<LV2_Options_Option> read;

    for (auto* o = options; o->key != 0 || o->value != nullptr; ++o)
    {
        read.push_back (*o);

        if (o->type == atomInt && o->size == sizeof (int64_t))
            read.back().type = atomLong;
    }

    read.push_back ({});
    const LV2_Feature readOptions { LV2_OPTIONS__options, read.data() };
    std::vector<const LV2_Feature*> handedOn;

    for (auto* const* f = features; *f != nullptr; ++f)
        handedOn.push_back (std::strcmp ((*f)->URI, LV2_OPTIONS__options) == 0 ? &readOptions : *f);

    handedOn.push_back (nullptr);
    return framework->instantiate (descriptor, sampleRate, bundlePath, handedOn.data());
}
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    if (index != 0 || (framework = juce_lv2_descriptor (index)) == nullptr)
        return nullptr;

    static const LV2_Descriptor descriptor = []
    {
        auto d = *framework;
        d.instantiate = instantiate;
        return d;
    }();

    return &descriptor;
}
