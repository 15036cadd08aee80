#pragma once

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <iostream>

namespace parvelin::test
{

/** Makes the framework's assertions count: the sanitizer builds compile them in and log them (JUCE_LOG_ASSERTIONS),
    and each one that fires, ours or the framework's, fails the test that was running, or the run when none was. */
struct FrameworkAssertions : juce::Logger
{
    FrameworkAssertions() { juce::Logger::setCurrentLogger (this); }
    ~FrameworkAssertions() override { juce::Logger::setCurrentLogger (nullptr); }

    void logMessage (const juce::String& message) override
    {
        std::cerr << message << std::endl;

        if (message.startsWith ("JUCE Assertion failure"))
        {
            ++fired;
            ADD_FAILURE() << message.toStdString();
        }
    }

    /** The exit status of a run: failing when an assertion fired, even outside every test. */
    int exitStatus (int testsStatus) const { return fired.load() > 0 ? 1 : testsStatus; }

    std::atomic<int> fired { 0 };
};

} // namespace parvelin::test
