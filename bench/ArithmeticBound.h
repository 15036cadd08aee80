#pragma once

namespace parvelin::bench
{

/** Double-precision multiplies and adds (not fused) this CPU completes per nanosecond at best, with the widest
    registers it has: what no cascade can beat. Measured by running many independent chains. */
double peakFlopsPerNs();

/** The same, for multiplies alone and for adds alone: the CPU runs them on pipes of their own, so a cascade's
    five multiplies and four adds a section-sample are bounded by whichever of the two takes longer. */
double peakMultipliesPerNs();
double peakAddsPerNs();

/** The register width (doubles) these figures were measured with. */
int peakWidth();

/** Multiplies per nanosecond at best with registers of this many doubles (2, 4 or 8; 0 when the CPU cannot run
    that width): the floor of the kernel of that width. */
double peakMultipliesPerNsAtWidth (int width);

} // namespace parvelin::bench
