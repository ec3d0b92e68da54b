// The private folders of one run of the device tests, and the run's main.
//
// The device library counts the process in and may read the driver version while it
// loads, before main runs, from the driver interface directory that the environment
// names; so the environment must name this run's folders before the library loads.
// The executable's pre-initialisation function runs before any shared library's
// constructor, but the C library's own start-up then resets the environment to the one
// the process was started with. So that function makes the folders and starts the
// program again in its place, with the environment pointing at them: from its first
// step on, the library sees only this run's folders.
#include "test_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vrt4700::test {
namespace {

constexpr char kRootVariable[] = "VRT4700_TEST_ROOT";
constexpr char kRootPattern[] = "/tmp/vrt4700-tests-XXXXXX";

bool Named(const char *entry, const char *name) {
    const std::size_t length = std::strlen(name);
    return std::strncmp(entry, name, length) == 0 && entry[length] == '=';
}

void Fail(const char *what) {
    std::perror(what);
    std::_Exit(2);
}

// Runs before the constructors of the C++ library too, so it keeps to the C library.
void PrepareEnvironment(int, char **argv, char **envp) {
    std::size_t entries = 0;
    for (char **entry = envp; *entry; ++entry, ++entries)
        if (Named(*entry, kRootVariable))
            return; // started again: the environment is in place
    char root[sizeof kRootPattern];
    std::memcpy(root, kRootPattern, sizeof root);
    if (!mkdtemp(root)) // makes it 0700
        Fail("vrt4700 tests: private folder");
    static char settings[3][sizeof kRootPattern + 64];
    std::snprintf(settings[0], sizeof settings[0], "%s=%s", kRootVariable, root);
    std::snprintf(settings[1], sizeof settings[1], "XDG_RUNTIME_DIR=%s/run", root);
    std::snprintf(settings[2], sizeof settings[2], "VRT4700_DEVICE_DIR=%s/dev", root);
    for (const char *setting : {settings[1], settings[2]})
        if (mkdir(std::strchr(setting, '=') + 1, 0700) != 0)
            Fail("vrt4700 tests: private folder");
    char **environment = static_cast<char **>(std::calloc(entries + 4, sizeof(char *)));
    if (!environment)
        Fail("vrt4700 tests: environment");
    std::size_t used = 0;
    for (char **entry = envp; *entry; ++entry)
        if (!Named(*entry, "XDG_RUNTIME_DIR") && !Named(*entry, "VRT4700_DEVICE_DIR"))
            environment[used++] = *entry;
    for (char *setting : settings)
        environment[used++] = setting;
    execve("/proc/self/exe", argv, environment);
    Fail("vrt4700 tests: starting again");
}

__attribute__((section(".preinit_array"),
               used)) void (*const g_prepareEnvironment)(int, char **, char **) = PrepareEnvironment;

} // namespace

std::string TestRoot() {
    const char *root = std::getenv(kRootVariable);
    return root ? root : "";
}

} // namespace vrt4700::test

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Only a folder that this run made is removed.
    const std::string root = vrt4700::test::TestRoot();
    if (root.size() == sizeof vrt4700::test::kRootPattern - 1 &&
        root.compare(0, root.size() - 6, vrt4700::test::kRootPattern, root.size() - 6) == 0) {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    return result;
}
