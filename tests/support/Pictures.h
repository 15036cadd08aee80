#pragma once

#include "TestPaths.h"
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <tuple>

namespace parvelin::test
{

/** Writes a picture to the build folder's test-pictures/ for a person to look at, on the editor's dark ground
    (the widgets draw translucent whites over it). */
inline void savePicture (const juce::Image& image, const juce::String& name)
{
    const juce::File dir (parvelin::test::paths::pictures);
    dir.createDirectory();
    const auto file = dir.getChildFile (name + ".png");
    file.deleteFile();

    juce::Image onGround (juce::Image::RGB, image.getWidth(), image.getHeight(), false);
    {
        juce::Graphics g (onGround);
        g.fillAll (juce::Colour (0xFF0A0A0A));
        g.drawImageAt (image, 0, 0);
    }

    if (auto out = file.createOutputStream())
        juce::PNGImageFormat().writeImageToStream (onGround, *out);
}

/** Paints a component at this size into a transparent image, offscreen, and saves it under name. */
inline juce::Image render (juce::Component& component, int width, int height, const juce::String& name)
{
    component.setSize (width, height);
    juce::Image image (juce::Image::ARGB, width, height, true);

    {
        juce::Graphics g (image);
        component.paintEntireComponent (g, false);
    }

    savePicture (image, name);
    return image;
}

/** The two colours' red, green and blue lie within tolerance of each other. */
inline bool isNear (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

/** How far apart two colours are: the sum of their red, green and blue differences. */
inline int distance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
           + std::abs (a.getBlue() - b.getBlue());
}

/** What is drawn over a plain ground within area: the ground (the area's most common colour) and the ink (of the
    pixels there, the one farthest from the ground: the core of a glyph, whatever the renderer's weight and
    smoothing). */
struct Ink
{
    juce::Colour ground, ink;

    /** The ink is nearer to a than to b, each as drawn over the ground. */
    bool nearerTo (juce::Colour a, juce::Colour b) const
    {
        return distance (ink, ground.overlaidWith (a)) < distance (ink, ground.overlaidWith (b));
    }
};

inline Ink inkIn (const juce::Image& image, juce::Rectangle<int> area)
{
    std::map<juce::uint32, int> counts;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ++counts[image.getPixelAt (x, y).getARGB()];

    juce::uint32 ground = 0;
    int most = -1;

    for (const auto& [argb, count] : counts)
        if (count > most)
            std::tie (ground, most) = std::make_pair (argb, count);

    Ink result { juce::Colour (ground), juce::Colour (ground) };

    for (const auto& [argb, count] : counts)
        if (distance (juce::Colour (argb), result.ground) > distance (result.ink, result.ground))
            result.ink = juce::Colour (argb);

    return result;
}

} // namespace parvelin::test
