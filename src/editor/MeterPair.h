#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace parvelin
{
/** Input and output peak meters of the selected channel on a dB scale, with the output's held peak and a clip
    cap that stays lit until the meters are clicked. The editor shows the highest peak above them. */
class MeterPair : public juce::Component
{
public:
    ~MeterPair() override = default;

    std::function<void()> onClick;
    float inDb = -120.0f;
    float outDb = -120.0f;
    float holdDb = -120.0f; ///< the output's held peak, drawn as a line
    float maxDb = -120.0f;  ///< the output's highest peak since the last click, drawn as a number
    bool clip = false;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** The highest peak as shown above the meters: "-3.2", "+0.4", or a dash before any signal. */
    static juce::String peakText (float db);

    /** One bar: a trough, a fill from -60 to 0 dBFS growing upward, and the red cap when clipped. */
    static void drawBar (juce::Graphics& g, juce::Rectangle<float> r, float db, bool clip);

    /** The y of a level on a bar, from -60 dBFS at its foot to 0 dBFS at its top. */
    static float yOfDb (juce::Rectangle<float> bar, float db);
};

} // namespace parvelin
