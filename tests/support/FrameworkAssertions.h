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

        if (message.startsWith ("JUCE Assertion failure") && tolerated.load() == 0)
        {
            ++fired;
            ADD_FAILURE() << message.toStdString();
        }
    }

    /** While one lives, assertions are logged but fail nothing: for a test that hands the framework what it is
        known to assert on (a window's focus with no display, the framework's JSON reader on text it refuses). */
    struct Tolerance
    {
        Tolerance() { ++tolerated; }
        ~Tolerance() { --tolerated; }
        Tolerance (const Tolerance&) = delete;
        Tolerance& operator= (const Tolerance&) = delete;
    };

    static inline std::atomic<int> tolerated { 0 };

    /** The exit status of a run: failing when an assertion fired, even outside every test. */
    int exitStatus (int testsStatus) const { return fired.load() > 0 ? 1 : testsStatus; }

    std::atomic<int> fired { 0 };
};

} // namespace parvelin::test
