// How much the copies' contexts may hold in all: a share of the machine's
// physical memory, so that a machine with room for more histories keeps
// more, within a floor and a ceiling.
#pragma once

#include <cstddef>
#include <cstdint>

namespace varnel::auf2 {

constexpr size_t MIB = size_t(1) << 20;
constexpr size_t BUDGET_FLOOR_BYTES = size_t(1) << 30;     // 1 GiB
constexpr size_t BUDGET_CEILING_BYTES = size_t(16) << 30;  // 16 GiB
constexpr int BUDGET_SHARE_DIVISOR = 4;                    // a quarter of physical memory

// Names a budget in MiB, for tests that need a small one; users never need it.
constexpr const char* BUDGET_VARIABLE = "VARNEL_AUF2_BUDGET_MIB";

// The budget for a machine with `physical_bytes` of memory (0 when unknown).
size_t budget_for_memory(uint64_t physical_bytes);

// The budget from BUDGET_VARIABLE's value when that is a whole number of MiB
// above 0 (null or anything else: not set), at most the physical memory when
// that is known; else from the physical memory.
size_t budget_from(const char* variable, uint64_t physical_bytes);

// budget_from() for this process and machine.
size_t default_context_budget();

}  // namespace varnel::auf2
