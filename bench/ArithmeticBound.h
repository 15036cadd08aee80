#pragma once

namespace parvelin::bench
{

/** Double-precision multiplies and adds (not fused) this CPU completes per nanosecond at best, with the widest
    registers it has: what no cascade can beat. Measured by running many independent chains. */
double peakFlopsPerNs();

/** The register width (doubles) that figure was measured with. */
int peakWidth();

} // namespace parvelin::bench
