#pragma once
// A named block of memory that every process opening the same name sees.
// The first process creates it (zero-filled) and is told so; later ones open
// it. The block outlives the processes that hold it only as long as the
// system keeps its name: it is never removed by closing.
#include <cstddef>
#include <string>

namespace pfshm {

class SharedMemory {
public:
    SharedMemory() = default;
    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    // Creates or opens the block `name` of `size` bytes and maps it
    // readable and writable. false when it cannot be had.
    bool Open(const std::string& name, size_t size);
    void Close();

    void* Data() const { return data_; }
    size_t Size() const { return size_; }
    // true when Open made the block rather than finding it.
    bool Created() const { return created_; }

    // Removes the name, so the next Open creates a fresh block (tests).
    static void Unlink(const std::string& name);

private:
    void* data_ = nullptr;
    size_t size_ = 0;
    bool created_ = false;
};

} // namespace pfshm
