#include "FrameworkAssertions.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    parvelin::test::FrameworkAssertions assertions;
    return assertions.exitStatus (RUN_ALL_TESTS());
}
