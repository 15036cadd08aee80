#include "FrameworkAssertions.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Processors start timers and broadcast changes: the message machinery must exist, a display need not.
    juce::ScopedJuceInitialiser_GUI juce;
    parvelin::test::FrameworkAssertions assertions;
    return assertions.exitStatus (RUN_ALL_TESTS());
}
