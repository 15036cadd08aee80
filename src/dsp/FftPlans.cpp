#include "dsp/FftPlans.h"

#include <map>
#include <mutex>

namespace parvelin
{
namespace
{
/** Every plan made, destroyed when the binary is unloaded (a host may unload the plug-in and keep FFTW loaded). */
struct PlanRegistry
{
    std::mutex lock;
    std::map<int, FftPlans> plans;

    ~PlanRegistry()
    {
        for (auto& [size, p] : plans)
        {
            fftw_destroy_plan (p.forward);
            fftw_destroy_plan (p.inverse);
        }
    }
};
} // namespace

FftPlans FftPlans::forSize (int size)
{
    static PlanRegistry registry;

    const std::lock_guard<std::mutex> guard (registry.lock);
    auto& p = registry.plans[size];

    if (p.forward == nullptr)
    {
        auto* time = fftw_alloc_real ((size_t) size);
        auto* spectrum = fftw_alloc_complex ((size_t) size / 2 + 1);
        p.forward = fftw_plan_dft_r2c_1d (size, time, spectrum, FFTW_ESTIMATE);
        p.inverse = fftw_plan_dft_c2r_1d (size, spectrum, time, FFTW_ESTIMATE);
        fftw_free (time);
        fftw_free (spectrum);
    }

    return p;
}

} // namespace parvelin
