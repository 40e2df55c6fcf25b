// Whether the user has asked the host to interrupt the running call (Ctrl-C, or in Octave a
// signal that ends it), and how the interrupt is handed back to the host once the design ended.
#ifndef ORVANE_INTERRUPT_H
#define ORVANE_INTERRUPT_H

namespace orvane {

// True while the host has an interrupt pending: Octave's octave_interrupt_state above 0, or
// MATLAB's utIsInterruptPending(). Octave notes every other signal it catches in
// octave_signal_caught; those are answered here as Octave's own functions answer them
// (octave_quit): SIGCHLD and most others need nothing and the design goes on, SIGTERM and SIGHUP
// are Octave's exit, an exception (octave::exit_exception) that propagates from here. The host's
// services are found among its exports when the plug-in is loaded (or, on Windows, at the first
// call), so a host that offers none never interrupts. Under Octave the poll is a load or two;
// under MATLAB it is a call into the host: poll from the thread of the host call, every
// millisecond or so rather than in an inner loop (Stop::ask does).
bool host_interrupt_pending();

// Once the design the interrupt stopped has ended (its threads joined, its blocks released):
// lets the host act on it as its own functions do. Octave throws its interrupt exception from
// here (octave::interrupt_exception), which ends the running statement, loops and try/catch
// included, as Ctrl-C during Octave's own pause does. Returns when the host offers no such answer
// (MATLAB: its interrupt stays pending for it to act on) or has none pending.
void host_hand_back_interrupt();

} // namespace orvane

#endif
