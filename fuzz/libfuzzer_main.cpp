// The libFuzzer entry of one target; LUMETRACE_FUZZ_ENTRY names the target's entry function.
#include "targets/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    return lumetrace::fuzz::LUMETRACE_FUZZ_ENTRY(data, size);
}
