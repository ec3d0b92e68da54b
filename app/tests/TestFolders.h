// Private temporary folders for the program's tests, and a simulated unit in them.
//
// RunFolder (made by the test main) points XDG_RUNTIME_DIR, XDG_CONFIG_HOME and
// VRT4700_DEVICE_DIR into a folder of its own, so a test run never reads or writes anything of
// the user's or of another run. UnitTest gives every test a folder of its own below that, with
// its own driver interface directory, and starts simulated units there on request.
#pragma once

#include "vrt4700sim.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace lumetrace::testing {

// Makes a folder of mode 0700 below the system's temporary folder; removes it with everything
// in it when destroyed.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const char *prefix);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder &) = delete;
    TemporaryFolder &operator=(const TemporaryFolder &) = delete;

    bool Ok() const { return !path_.empty(); }
    const std::string &Path() const { return path_; }

private:
    std::string path_;
};

class RunFolder {
public:
    RunFolder();
    bool Ok() const { return folder_.Ok(); }

private:
    TemporaryFolder folder_;
};

class UnitTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts `units` simulated units in this test's driver interface directory.
    void StartUnits(int units = 1, const vrt4700::sim::UnitOptions &options = {});
    // Ends them: their entries leave the directory, as an unplugged unit's do.
    void EndUnits() { sim_.reset(); }
    // Runs the event loop until done() holds, at most ms milliseconds.
    static bool WaitFor(const std::function<bool()> &done, int ms = 5000);

    const std::string &Folder() const { return folder_->Path(); }
    const std::string &DeviceDir() const { return deviceDir_; }

    std::unique_ptr<vrt4700::sim::SimulatedUnits> sim_;

private:
    std::unique_ptr<TemporaryFolder> folder_;
    std::string deviceDir_;
};

} // namespace lumetrace::testing
