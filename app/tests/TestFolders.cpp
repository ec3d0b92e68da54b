/*
 * Each folder object owns one new directory, and an empty path is its mark of failure, so callers
 * test Ok() before they build on it. The setup code then points environment variables into that
 * directory, which only helps code that reads them afterwards.
 */
#include "tests/TestFolders.h"

#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace lumetrace::testing {

TemporaryFolder::TemporaryFolder(const char *prefix) {
    // mkdtemp overwrites the six X characters in place, so the name must end in them and lie in a
    // writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) // mkdtemp makes it with mode 0700
        path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    // With an error_code, remove_all reports file system errors there instead of throwing out of
    // the destructor.
    std::error_code ignored;
    if (!path_.empty())
        std::filesystem::remove_all(path_, ignored);
}

RunFolder::RunFolder() : folder_("lumetrace-tests") {
    if (!folder_.Ok())
        return;
    const std::string &root = folder_.Path();
    for (const char *sub : {"/runtime", "/config", "/dev"})
        mkdir((root + sub).c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("VRT4700_DEVICE_DIR", (root + "/dev").c_str(), 1);
}

void UnitTest::SetUp() {
    folder_ = std::make_unique<TemporaryFolder>("lumetrace-test");
    ASSERT_TRUE(folder_->Ok());
    deviceDir_ = folder_->Path() + "/dev";
    setenv("VRT4700_DEVICE_DIR", deviceDir_.c_str(), 1);
    // Each test's windows keep their stored parameters in its own folder.
    const std::string configHome = folder_->Path() + "/config";
    setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
}

void UnitTest::TearDown() {
    // The units go first, because their directory lies inside the folder removed next.
    sim_.reset();
    folder_.reset();
}

void UnitTest::StartUnits(int units, const vrt4700::sim::UnitOptions &options) {
    sim_ = std::make_unique<vrt4700::sim::SimulatedUnits>(deviceDir_, units, options);
    ASSERT_TRUE(sim_->Ok()) << sim_->Error();
}

bool UnitTest::WaitFor(const std::function<bool()> &done, int ms) {
    return QTest::qWaitFor(done, ms);
}

} // namespace lumetrace::testing
