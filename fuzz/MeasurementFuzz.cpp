// libFuzzer target: any bytes as a measurement export, read and smoothed every way the editor smooths.

#include "formats/MeasurementFile.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const std::string_view text (reinterpret_cast<const char*> (data), size);
    parvelin::looksLikeMeasurement (text);
    const auto reading = parvelin::readMeasurement (text);

    if (! reading.ok())
        return 0;

    // What the reader promises of what it takes.
    const auto& m = reading.measurement;

    if (m.size() < 2 || m.db.size() != m.hz.size() || (m.hasPhase() && m.phaseDegrees.size() != m.hz.size()))
        std::abort();

    for (int i = 0; i < m.size(); ++i)
        if (! std::isfinite (m.hz[(size_t) i]) || ! (m.hz[(size_t) i] > 0.0) || ! std::isfinite (m.db[(size_t) i])
            || (i > 0 && ! (m.hz[(size_t) i] > m.hz[(size_t) i - 1])))
            std::abort();

    for (const double octaves : { 0.0, 1.0 / 48.0, 1.0 / 3.0 })
        if (m.smoothedDb (octaves).size() != m.hz.size())
            std::abort();

    m.smoothedDb (0.0, true);
    m.dbAt (1000.0);
    m.phaseAt (1000.0);
    return 0;
}
