// What the machine offers a call: its physical memory.
#ifndef ORVANE_MACHINE_H
#define ORVANE_MACHINE_H

#include <cstdint>

namespace orvane {

// Bytes of physical memory of this machine; 0 when the system does not tell.
std::uint64_t physical_memory();

} // namespace orvane

#endif
