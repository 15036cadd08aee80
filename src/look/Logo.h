#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace Helmora
{
/** The maker's logo, drawn from the artwork compiled into the plug-in. */
std::unique_ptr<juce::Drawable> logo();
} // namespace Helmora
