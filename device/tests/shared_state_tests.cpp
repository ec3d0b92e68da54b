// What the library's processes share: the attach count and the cached driver version,
// seen from separate processes that load the library against one driver interface
// directory, and how a process that ends without detaching leaves them.
#include "fake_unit.h"
#include "test_support.h"

#include <csignal>
#include <cstdio>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace vrt4700::test {
namespace {

// A process running the attach probe: it has loaded the library, attached to the shared
// block of the directory it was given and reported the driver version it sees.
class Probe {
public:
    explicit Probe(const std::string &directory) {
        int input[2], output[2];
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        // The environment of this run, with the directory under test.
        const std::string setting = "VRT4700_DEVICE_DIR=" + directory;
        std::vector<char *> environment;
        for (char **entry = environ; *entry; ++entry)
            if (std::string_view(*entry).substr(0, 19) != "VRT4700_DEVICE_DIR=")
                environment.push_back(*entry);
        environment.push_back(const_cast<char *>(setting.c_str()));
        environment.push_back(nullptr);
        char *argv[] = {const_cast<char *>(ATTACH_PROBE), nullptr};
        if (posix_spawn(&pid_, ATTACH_PROBE, &actions, nullptr, argv, environment.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        close(output[1]);
        input_ = input[1];
        output_ = fdopen(output[0], "r");
    }
    ~Probe() {
        if (pid_ > 0)
            Kill();
        if (input_ >= 0)
            close(input_);
        if (output_)
            fclose(output_);
    }

    // The driver version the probe reported once it was attached; 0 when it reported none.
    uint32_t DriverVersion() {
        char line[256];
        unsigned version = 0;
        while (output_ && fgets(line, sizeof line, output_))
            if (std::sscanf(line, "driver version %x", &version) == 1)
                return version;
        return 0;
    }
    // Ends the probe the way a crash does: no unload step of the library runs.
    void Kill() {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    // Lets the probe end normally, unloading the library; true when it exited with 0.
    bool Finish() {
        close(input_);
        input_ = -1;
        int status = 0;
        const bool ended = waitpid(pid_, &status, 0) == pid_;
        pid_ = -1;
        return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    FILE *output_ = nullptr;
};

class SharedStateTest : public DeviceDirTest {
protected:
    // Puts a driver of this version in place of the last one, as an update would.
    void InstallDriver(uint32_t version) {
        fake_.reset();
        fake_ = std::make_unique<FakeUnit>(
            Interface(0), [](const FakeCommand &) { return FakeReply{}; }, version);
    }
    void TearDown() override {
        DeviceDirTest::TearDown();
        fake_.reset();
    }
    std::unique_ptr<FakeUnit> fake_;
};

TEST_F(SharedStateTest, AProcessThatDiesLeavesNoStaleBlockBehind) {
    InstallDriver(0x00010203);
    {
        Probe crashed(dir_);
        ASSERT_EQ(crashed.DriverVersion(), 0x00010203u);
        crashed.Kill();
    }
    // The dead process is no holder: the next one starts a fresh block and asks the
    // updated driver, where a count left at 1 would have it trust the old version.
    InstallDriver(0x00010300);
    Probe next(dir_);
    EXPECT_EQ(next.DriverVersion(), 0x00010300u);
    EXPECT_TRUE(next.Finish());
}

TEST_F(SharedStateTest, LivingProcessesShareOneBlockUntilTheLastLeaves) {
    InstallDriver(0x00010203);
    Probe first(dir_);
    ASSERT_EQ(first.DriverVersion(), 0x00010203u);
    // While the first process lives, a second one trusts the version it cached.
    InstallDriver(0x00010300);
    Probe second(dir_);
    EXPECT_EQ(second.DriverVersion(), 0x00010203u);
    // One of them crashing leaves the block to the other one.
    first.Kill();
    Probe third(dir_);
    EXPECT_EQ(third.DriverVersion(), 0x00010203u);
    EXPECT_TRUE(second.Finish());
    EXPECT_TRUE(third.Finish());
    // The last one to leave removed the block: the next process reads the version anew.
    InstallDriver(0x00010400);
    Probe later(dir_);
    EXPECT_EQ(later.DriverVersion(), 0x00010400u);
    EXPECT_TRUE(later.Finish());
}

} // namespace
} // namespace vrt4700::test
