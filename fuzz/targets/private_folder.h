// A private folder (mode 0700) of this process for the targets that read real files; made on first
// use below $TMPDIR (or /tmp) and removed with everything in it when the process ends.
#pragma once

#include <filesystem>

namespace lumetrace::fuzz {

const std::filesystem::path &PrivateFolder();

} // namespace lumetrace::fuzz
