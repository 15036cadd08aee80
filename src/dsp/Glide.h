#pragma once

#include <cmath>

namespace parvelin
{

/** A value that glides to its target along one pole, as "enabled", "output" and a channel's bypass move: a step of
    10 ms reaches about 63 %, and once a step no longer moves the value it lands exactly on the target, so that a
    settled glide leaves the signal bit for bit as it is. (The same shape of interface as juce::SmoothedValue; this
    one needs no framework and ends by arithmetic, not by a count of steps.) Real-time safe. */
class Glide
{
public:
    /** The pole for a rate and a time constant. */
    void setTime (double sampleRate, double milliseconds) noexcept
    {
        coeff = static_cast<float> (std::exp (-1.0 / (0.001 * sampleRate * milliseconds)));
    }

    void setTarget (float newTarget) noexcept { target = newTarget; }

    /** Jumps there: nothing to glide from. */
    void setCurrentAndTarget (float value) noexcept { current = target = value; }

    float getCurrentValue() const noexcept { return current; }
    float getTargetValue() const noexcept { return target; }
    bool isSmoothing() const noexcept { return current != target; }

    /** One step; returns where it stands after it. */
    float getNextValue() noexcept
    {
        const float next = coeff * (current - target) + target;
        current = next == current ? target : next;
        return current;
    }

private:
    float current = 0.0f, target = 0.0f, coeff = 0.0f;
};

} // namespace parvelin
