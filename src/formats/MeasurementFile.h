#pragma once

#include "dsp/Measurement.h"

#include <juce_core/juce_core.h>

#include <string_view>
#include <vector>

namespace parvelin
{

/** A measurement read from text, or why not: problem follows the quoted file name. */
struct MeasurementReading
{
    Measurement measurement;
    juce::String problem;

    bool ok() const noexcept { return problem.isEmpty(); }
};

/** The most points a measurement may hold (REW exports a few thousand). */
constexpr int maxMeasurementPoints = 1 << 20;

/** Whether text is a measurement export: lines of two or three numbers (REW's comment lines, starting with '*',
    beside them), and no REW filter lines. Decides by content, not by the file's name. */
bool looksLikeMeasurement (std::string_view text);

/** Reads a measurement export: columns separated by commas, tabs, semicolons or blanks, a decimal comma where the
    columns are not separated by commas, REW's '*' comments and a header line of words skipped. Refused: fewer than
    two points, more than maxMeasurementPoints, frequencies not rising or not above 0, numbers that are not finite,
    rows of different widths, bytes that are not UTF-8 text. */
MeasurementReading readMeasurement (std::string_view text);

} // namespace parvelin
