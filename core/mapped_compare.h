#pragma once
// Std
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace tarvis {

// Compares count bytes of a read-only file mapping with expected and stops at
// the first difference. Another process may shorten the file while it is
// mapped; touching the vanished pages raises SIGBUS, which is caught here and
// counts as a difference.
bool MappedBytesDiffer(const void* mapped, const std::uint8_t* expected, std::size_t count);

// Maps count bytes of the file at offset read-only and runs look over them,
// so that a long range is judged without a copy; look must free nothing it
// did not allocate before, since a file shortened under it ends it at once.
// Returns what look returned, false when the file was shortened meanwhile,
// and nothing when the file cannot be mapped.
std::optional<bool> LookAtMappedBytes(int fd, std::int64_t offset, std::size_t count,
                                      const std::function<bool(const std::uint8_t* bytes)>& look);

}  // namespace tarvis
