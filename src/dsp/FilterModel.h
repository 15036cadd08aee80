#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

namespace parvelin
{

/** The eight band kinds. The values are stored nowhere but index the code and name tables and pick the design. */
enum class FilterType : std::int32_t
{
    lowPass = 0,
    highPass = 1,
    peaking = 2,
    notch = 3,
    lowShelf = 4,
    highShelf = 5,
    allPass = 6,
    allPass1 = 7
};

constexpr int numFilterTypes = 8;

/** Two-letter code of a type ("LP" … "A1"); "PK" for a value outside the enumeration. */
const char* codeOf (FilterType type) noexcept;

/** Name shown in the band list ("Low Pass" … "All Pass 1st"); "Peaking" for a value outside the enumeration. */
const char* listNameOf (FilterType type) noexcept;

/** True for the kinds whose gain is used (and scaled by "amount"): peaking and the two shelves. */
constexpr bool isGainBearing (FilterType type) noexcept
{
    const auto v = static_cast<std::int32_t> (type);
    return v >= 0 && v < numFilterTypes && ((0x34u >> v) & 1u) != 0;
}

bool typeFromCodeView (std::string_view code, FilterType& out) noexcept;

/** Maps an exact, case-sensitive two-letter code onto its type; leaves out untouched and returns false otherwise. */
template <typename StringType>
bool typeFromCode (const StringType& code, FilterType& out)
{
    if constexpr (std::is_convertible_v<const StringType&, std::string_view>)
        return typeFromCodeView (std::string_view (code), out);
    else
        return typeFromCodeView (std::string_view (code.toRawUTF8()), out); // juce::String
}

/** One band as loaded, saved and listed. */
struct FilterSpec
{
    FilterType type = FilterType::peaking;
    double fc = 1000.0;
    double gain = 0.0;
    double q = 0.7071067811865476;
    bool enabled = true;
};

/** Normalised section coefficients (a0 = 1); the default is the identity section. */
struct BiquadCoeffs
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

/** A running second-order section in transposed direct form II. */
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double z1 = 0.0, z2 = 0.0;
};

/** Designs one band at a sample rate. Bands that cannot be designed (disabled, outside 0 < fc < 0.475 × rate,
    a rate of 0) give the identity section. Pure and allocation-free. */
BiquadCoeffs calculate (FilterSpec spec, double sampleRate) noexcept;

/** The level in dB of sections in series at a frequency. */
double levelDb (const BiquadCoeffs* sections, int count, double hz, double sampleRate) noexcept;

/** The highest level in dB sections in series reach at any frequency from 10 Hz to just below half the rate (0 dB
    for none): searched on a dense logarithmic grid that includes each band's own frequency, then refined around the
    highest point, so it is within a few thousandths of a dB of the true peak. */
double peakLevelDb (const BiquadCoeffs* sections, const double* bandHz, int count, double sampleRate) noexcept;

} // namespace parvelin
