#pragma once

#include <juce_graphics/juce_graphics.h>

/** The editor's colours: a dark ground, surfaces and lines of white at low alpha, one yellow accent. */
namespace Helmora
{
const juce::Colour background { 0xFF0A0A0A };
const juce::Colour surface { 0x0AFFFFFF };
const juce::Colour surfaceHover { 0x12FFFFFF };
const juce::Colour surface2 { 0x05FFFFFF };
const juce::Colour hairline { 0x1AFFFFFF };
const juce::Colour hairlineStrong { 0x29FFFFFF };
const juce::Colour accent { 0xFFFACC15 };
const juce::Colour accentSoft { 0x29FACC15 };
const juce::Colour text { 0xFFF6F6F6 };
const juce::Colour textSecondary { 0x8CFFFFFF };
const juce::Colour textTertiary { 0x78FFFFFF }; // 4.5 : 1 or better on the cards and their fields, as small text needs
const juce::Colour accentDim { 0xFF6B5A0E };
const juce::Colour bypassBand { 0xFF737373 };

/** Colours used in one place each. */
const juce::Colour menuBackground { 0xFF161616 };
const juce::Colour zeroDbLine { 0xFF525252 };
const juce::Colour alert { 0xFFFF6B6B };
const juce::Colour meterTrough { 0x0FFFFFFF };
const juce::Colour targetCurve { 0xFFA7F3D0 }; // a pale mint no band or channel uses, drawn dashed
const juce::Colour meterEdge { 0x58FFFFFF };   // 3 : 1 on the card, so an empty meter still reads as one
} // namespace Helmora
