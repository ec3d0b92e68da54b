#include "shared_state.h"

#include "vrt4700_protocol.h"

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vrt4700 {
namespace {

SharedValues g_local{};
SharedValues *g_shared = &g_local;
char g_name[64]; // plain storage: used from the library's load and unload hooks

void MakeSharedName() {
    // FNV-1a of the directory keeps the name short and free of slashes.
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : proto::DriverDirectory()) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    std::snprintf(g_name, sizeof g_name, "/vrt4700-%lu-%016llx", static_cast<unsigned long>(geteuid()),
                  static_cast<unsigned long long>(hash));
}

} // namespace

uint32_t AttachShared() {
    MakeSharedName();
    const int fd = shm_open(g_name, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        struct stat st {};
        // A block that someone else owns is not ours to trust.
        if (fstat(fd, &st) == 0 && st.st_uid == geteuid() &&
            (st.st_size >= static_cast<off_t>(sizeof(SharedValues)) ||
             ftruncate(fd, sizeof(SharedValues)) == 0)) {
            void *map = mmap(nullptr, sizeof(SharedValues), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (map != MAP_FAILED)
                g_shared = static_cast<SharedValues *>(map);
        }
        close(fd);
    }
    return g_shared->attachCount.fetch_add(1) + 1;
}

void DetachShared() {
    const uint32_t left = g_shared->attachCount.fetch_sub(1) - 1;
    if (g_shared != &g_local) {
        munmap(g_shared, sizeof(SharedValues));
        g_shared = &g_local;
        if (left == 0)
            shm_unlink(g_name);
    }
}

SharedValues &Shared() {
    return *g_shared;
}

} // namespace vrt4700
