/*
 * Makes one uniquely named temporary folder on first request, returns the same path afterwards and
 * deletes the tree at normal exit.
 */
#include "private_folder.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace lumetrace::fuzz {
namespace {

struct Folder {
    Folder() {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/lumetrace-fuzz-XXXXXX";
        // Replaces the X characters in place, so pattern then holds the real path.
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("fuzz: private folder");
            std::abort();
        }
        path = pattern;
    }
    ~Folder() {
        // Taking an error code keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

} // namespace

const std::filesystem::path &PrivateFolder() {
    static const Folder folder;
    return folder.path;
}

} // namespace lumetrace::fuzz
