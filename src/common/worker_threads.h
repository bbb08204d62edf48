#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <type_traits>
#include <utility>
#include <vector>

#include <pthread.h>

namespace waygrid {

// The processors the machine reports, at least 1. Asked once: the answer can take a read of
// the system's processor list.
size_t processorCount();

// Threads for the passes of one long command (Open, the linking of many waypoints): each
// pass hands out items 0 … count - 1 in turn to the threads, the calling thread being
// thread 0, and returns when all are done. An exception stops the handing out of the
// pass's items and is thrown again on the calling thread at its end.
// The threads are started during the first pass, each taking items at once: starting one
// takes tens of microseconds. Their stacks are small enough for the C library to keep them
// for the next command's threads, rather than unmapping them at every exit.
class WorkerThreads {
public:
    // `threads` counts the calling thread.
    explicit WorkerThreads(size_t threads) : workers_(threads < 1 ? 1 : threads), errors_(workers_.size()) {}
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // The threads asked for (some may not be had: the others then take their items).
    size_t size() const { return workers_.size(); }

    // work(item, thread) for every item, thread < size().
    template <typename Work> void forEach(size_t count, Work&& work) { pass(count, work, false); }
    // forEach for the last time: each thread ends as soon as it finds no item left, while the
    // caller goes on, rather than when the destructor wakes it to end. Any later pass runs
    // on the calling thread alone.
    template <typename Work> void lastForEach(size_t count, Work&& work) { pass(count, work, true); }

private:
    // What a started thread needs to find its place.
    struct Worker {
        WorkerThreads* threads = nullptr;
        size_t index = 0;
        pthread_t handle{};
    };

    template <typename Work> void pass(size_t count, Work& work, bool last) {
        using Callable = std::remove_reference_t<Work>;
        run(
            count, [](void* w, size_t item, size_t thread) { (*static_cast<Callable*>(w))(item, thread); },
            const_cast<void*>(static_cast<const void*>(&work)), last);
    }
    void run(size_t count, void (*work)(void*, size_t, size_t), void* context, bool last);
    void rethrowError();
    bool start(size_t k);
    static void* serve(void* place);
    void take(size_t k);

    std::vector<Worker> workers_; // worker 0 is the calling thread
    std::vector<std::exception_ptr> errors_;
    size_t started_ = 1; // only the calling thread changes it
    // The pass: set before pass_ moves on, read by the workers after they see it move.
    void (*work_)(void*, size_t, size_t) = nullptr;
    void* context_ = nullptr;
    size_t count_ = 0;
    bool last_ = false;  // the threads end after this pass
    bool ended_ = false; // only the calling thread changes it
    std::atomic<size_t> next_{0};
    std::atomic<size_t> busy_{0}; // started threads not done with the pass
    std::atomic<uint32_t> pass_{0};
    std::atomic<bool> stop_{false};
};

} // namespace waygrid
