#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace parvelin
{
/** A knob that also takes keys: arrows step (Shift: finely), Home and End go to the ends, Enter types a value. */
struct Knob : juce::Slider
{
    double step = 1.0, fineStep = 0.1;
    bool keyPressed (const juce::KeyPress&) override;
};

} // namespace parvelin
