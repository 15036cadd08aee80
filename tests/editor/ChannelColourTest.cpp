// The channels' colours told apart: CIEDE2000 between every pair, as they are and as the common colour blindnesses
// see them (Machado, Oliveira and Fernandes 2009, full severity) and in greyscale, and against every colour the plot
// uses for something else.

#include "look/Fonts.h"
#include "look/Palette.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace
{
constexpr double pi = 3.141592653589793238462643383279502884;

using Rgb = std::array<double, 3>; // linear light, 0 to 1

double toLinear (juce::uint8 c)
{
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
}

Rgb linearOf (juce::Colour c)
{
    return { toLinear (c.getRed()), toLinear (c.getGreen()), toLinear (c.getBlue()) };
}

enum class Vision
{
    normal,
    protan,
    deutan,
    tritan,
    grey
};

Rgb seenWith (Rgb c, Vision v)
{
    static const double protan[3][3] { { 0.152286, 1.052583, -0.204868 },
                                       { 0.114503, 0.786281, 0.099216 },
                                       { -0.003882, -0.048116, 1.051998 } };
    static const double deutan[3][3] { { 0.367322, 0.860646, -0.227968 },
                                       { 0.280085, 0.672501, 0.047413 },
                                       { -0.011820, 0.042940, 0.968881 } };
    static const double tritan[3][3] { { 1.255528, -0.076749, -0.178779 },
                                       { -0.078411, 0.930809, 0.147602 },
                                       { 0.004733, 0.691367, 0.303900 } };

    if (v == Vision::normal)
        return c;

    if (v == Vision::grey)
    {
        const double y = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
        return { y, y, y };
    }

    const auto& m = v == Vision::protan ? protan : v == Vision::deutan ? deutan : tritan;
    Rgb out;

    for (int i = 0; i < 3; ++i)
        out[(size_t) i] = std::clamp (m[i][0] * c[0] + m[i][1] * c[1] + m[i][2] * c[2], 0.0, 1.0);

    return out;
}

std::array<double, 3> labOf (Rgb c)
{
    const double x = (0.4124564 * c[0] + 0.3575761 * c[1] + 0.1804375 * c[2]) / 0.95047;
    const double y = 0.2126729 * c[0] + 0.7151522 * c[1] + 0.0721750 * c[2];
    const double z = (0.0193339 * c[0] + 0.1191920 * c[1] + 0.9503041 * c[2]) / 1.08883;
    const auto f = [] (double t) { return t > 216.0 / 24389.0 ? std::cbrt (t) : (24389.0 / 27.0 * t + 16.0) / 116.0; };
    return { 116.0 * f (y) - 16.0, 500.0 * (f (x) - f (y)), 200.0 * (f (y) - f (z)) };
}

double ciede2000 (std::array<double, 3> p, std::array<double, 3> q)
{
    const auto deg = [] (double r) { return r * 180.0 / pi; };
    const auto rad = [] (double d) { return d * pi / 180.0; };
    const double c1 = std::hypot (p[1], p[2]), c2 = std::hypot (q[1], q[2]), cb = (c1 + c2) / 2.0;
    const double g = 0.5 * (1.0 - std::sqrt (std::pow (cb, 7.0) / (std::pow (cb, 7.0) + std::pow (25.0, 7.0))));
    const double a1 = (1.0 + g) * p[1], a2 = (1.0 + g) * q[1];
    const double c1p = std::hypot (a1, p[2]), c2p = std::hypot (a2, q[2]);
    const auto hue = [&] (double b, double a)
    { return a == 0.0 && b == 0.0 ? 0.0 : std::fmod (deg (std::atan2 (b, a)) + 360.0, 360.0); };
    const double h1 = hue (p[2], a1), h2 = hue (q[2], a2);
    double dh = 0.0;

    if (c1p * c2p != 0.0)
        dh = h2 - h1 > 180.0 ? h2 - h1 - 360.0 : h2 - h1 < -180.0 ? h2 - h1 + 360.0 : h2 - h1;

    const double dL = q[0] - p[0], dC = c2p - c1p, dH = 2.0 * std::sqrt (c1p * c2p) * std::sin (rad (dh / 2.0));
    const double lb = (p[0] + q[0]) / 2.0, cbp = (c1p + c2p) / 2.0;
    const double hb = c1p * c2p == 0.0              ? h1 + h2
                      : std::abs (h1 - h2) <= 180.0 ? (h1 + h2) / 2.0
                      : h1 + h2 < 360.0             ? (h1 + h2 + 360.0) / 2.0
                                                    : (h1 + h2 - 360.0) / 2.0;
    const double t = 1.0 - 0.17 * std::cos (rad (hb - 30.0)) + 0.24 * std::cos (rad (2.0 * hb))
                     + 0.32 * std::cos (rad (3.0 * hb + 6.0)) - 0.20 * std::cos (rad (4.0 * hb - 63.0));
    const double dTheta = 30.0 * std::exp (-std::pow ((hb - 275.0) / 25.0, 2.0));
    const double rc = 2.0 * std::sqrt (std::pow (cbp, 7.0) / (std::pow (cbp, 7.0) + std::pow (25.0, 7.0)));
    const double sl = 1.0 + 0.015 * std::pow (lb - 50.0, 2.0) / std::sqrt (20.0 + std::pow (lb - 50.0, 2.0));
    const double sc = 1.0 + 0.045 * cbp, sh = 1.0 + 0.015 * cbp * t;
    const double rt = -std::sin (rad (2.0 * dTheta)) * rc;
    return std::sqrt (std::pow (dL / sl, 2.0) + std::pow (dC / sc, 2.0) + std::pow (dH / sh, 2.0)
                      + rt * (dC / sc) * (dH / sh));
}

double difference (juce::Colour a, juce::Colour b, Vision v)
{
    return ciede2000 (labOf (seenWith (linearOf (a), v)), labOf (seenWith (linearOf (b), v)));
}
} // namespace

TEST (ChannelColours, everyPairIsToldApartAsItIsInGreyscaleAndByTheCommonColourBlindnesses)
{
    // A published pair (Sharma, Wu and Dalal 2005, pair 1) checks the measure itself.
    EXPECT_NEAR (ciede2000 ({ 50.0, 2.6772, -79.7751 }, { 50.0, 0.0, -82.7485 }), 2.0425, 1.0e-4);

    const std::pair<Vision, double> least[] = {
        { Vision::normal, 20.0 },
        { Vision::protan, 10.0 },
        { Vision::deutan, 10.0 },
        { Vision::tritan, 10.0 },
        { Vision::grey, 5.0 } // a lightness step of about seven L*
    };

    for (int a = 0; a < 8; ++a)
    {
        EXPECT_EQ (Helmora::channelColour (a), Helmora::channelColour (a + 8)) << "the ninth to sixteenth repeat them";

        for (int b = a + 1; b < 8; ++b)
            for (const auto& [vision, atLeast] : least)
                EXPECT_GE (difference (Helmora::channelColour (a), Helmora::channelColour (b), vision), atLeast)
                    << "channels " << a << " and " << b << ", vision " << (int) vision;

        // No band's colour, and nothing else the plot draws in colour.
        for (int band = 0; band < 8; ++band)
            EXPECT_GE (difference (Helmora::channelColour (a), Helmora::bandColour (band, true), Vision::normal), 14.0)
                << "channel " << a << ", band " << band;

        for (const auto other : { Helmora::accent, Helmora::targetCurve, Helmora::text, Helmora::background })
            EXPECT_GE (difference (Helmora::channelColour (a), other, Vision::normal), 12.0) << "channel " << a;
    }
}
