#pragma once
// Std
#include <cstddef>
#include <cstdint>

namespace tarvis {

// Compares count bytes of a read-only file mapping with expected and stops at
// the first difference. Another process may shorten the file while it is
// mapped; touching the vanished pages raises SIGBUS, which is caught here and
// counts as a difference.
bool MappedBytesDiffer(const void* mapped, const std::uint8_t* expected, std::size_t count);

}  // namespace tarvis
