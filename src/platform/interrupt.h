// Whether the user has asked the host to interrupt the running call (Ctrl-C).
#ifndef ORVANE_INTERRUPT_H
#define ORVANE_INTERRUPT_H

namespace orvane {

// True while the host has an interrupt pending: Octave's octave_interrupt_state above 0, or
// MATLAB's utIsInterruptPending(). Both are found among the host's exports when the plug-in is
// loaded (or, on Windows, at the first call), so a host that offers neither never interrupts.
// Under Octave the poll is one load; under MATLAB it is a call into the host, so poll from the
// thread of the host call, every millisecond or so rather than in an inner loop.
bool host_interrupt_pending();

} // namespace orvane

#endif
