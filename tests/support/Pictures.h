#pragma once

#include "TestPaths.h"
#include <juce_gui_basics/juce_gui_basics.h>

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

} // namespace parvelin::test
