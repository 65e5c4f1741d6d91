// The two ways both hosts read a file into one block, around the host's own
// read: `readSome(buffer, room)` reads at most `room` bytes and returns how
// many it read, 0 at the end or on a failure.
#pragma once

#include <cstring>
#include <utility>

#include "logic/platform/Reading.h"

namespace wksbind::platform {

// Up to `size` bytes; fewer when a read stops early.
template <typename ReadSome>
FileBytes ReadUpToBy(size_t size, ReadSome readSome) {
    FileBytes bytes(size);
    size_t delivered = 0;
    while (delivered < bytes.size()) {
        const size_t got = readSome(bytes.data() + delivered, bytes.size() - delivered);
        if (got == 0) break;
        delivered += got;
    }
    bytes.Shorten(delivered);
    return bytes;
}

// Every byte up to the end, however far that is: a pipe, a device or another
// stream, whose size says nothing about what it delivers.
template <typename ReadSome>
FileBytes ReadToTheEndBy(ReadSome readSome) {
    FileBytes bytes(size_t{64} << 10);
    size_t delivered = 0;
    for (;;) {
        if (delivered == bytes.size()) {
            FileBytes larger(2 * bytes.size());
            memcpy(larger.data(), bytes.data(), delivered);
            bytes = std::move(larger);
        }
        const size_t got = readSome(bytes.data() + delivered, bytes.size() - delivered);
        if (got == 0) break;
        delivered += got;
    }
    bytes.Shorten(delivered);
    return bytes;
}

}  // namespace wksbind::platform
