// How a FileReplacement writes its target, decided alike on every host; the
// system calls are the host's (FileReplacementHost.h).
#include "logic/platform/FileReplacement.h"

#include "logic/Failure.h"
#include "logic/platform/FileReplacementHost.h"

namespace wksbind::platform {

// The three ways of a save. A target that is not a file on a disk (a device,
// a pipe, a FIFO with its reader) is written as a shell's redirection writes
// it: directly, never replaced. A file is replaced by a new file made beside
// it; where the folder refuses new files or the new file cannot become what
// the file is, or where the file has other hard links, it is written in place.
struct FileReplacement::Target {
    enum class Way { Stream, NewFile, InPlace };

    explicit Target(const std::u16string& path) : host(path), way(Chosen()) {}

    ~Target() {
        if (way == Way::NewFile && !committed) host.DropNewFile();
    }

    void Write(std::string_view bytes) {
        if (way == Way::InPlace) return kept.append(bytes.data(), bytes.size()), void();
        if (!host.Write(bytes)) throw EWriteError();
    }

    void Commit() {
        switch (way) {
            case Way::Stream:
                if (!host.Close(false)) throw EWriteError();
                break;
            case Way::InPlace:
                host.WriteInPlace(kept);
                break;
            case Way::NewFile:
                if (!host.Close(true)) throw EWriteError();
                host.PutNewFileInPlace();
                break;
        }
        committed = true;
    }

    Way Chosen() {
        const Found found = host.Look();
        if (found == Found::Stream) return Way::Stream;
        // A file with other hard links is written in place: every name of it
        // shows the new bytes, as after any other write to it.
        if (found == Found::LinkedFile) return Way::InPlace;
        // Where a new file cannot be, a file is written in place; a missing
        // one fails.
        return host.MakeNewFile(found == Found::File) ? Way::NewFile : Way::InPlace;
    }

    ReplacementHost host;
    const Way way;
    std::string kept;  // the bytes to write in place
    bool committed = false;
};

FileReplacement::FileReplacement(const std::u16string& path)
    : target_(std::make_unique<Target>(path)) {}

FileReplacement::~FileReplacement() = default;

void FileReplacement::Write(std::string_view bytes) {
    target_->Write(bytes);
}

void FileReplacement::Commit() {
    target_->Commit();
}

}  // namespace wksbind::platform
