/*
 * Runs each pass by publishing the work in shared fields, moving pass_ on to wake the started
 * threads, and letting every thread draw item numbers from next_. The calling thread draws items
 * too, then waits until busy_ falls to 0, so the work and its context need to live only as long as
 * run.
 */
#include "common/worker_threads.h"

#include <algorithm>
#include <thread>

namespace waygrid {

namespace {

// Far more than reading, building and linking a container take.
constexpr size_t kStackBytes = size_t{2} << 20;

} // namespace

size_t processorCount() {
    static const size_t cores = std::max<size_t>(std::thread::hardware_concurrency(), 1);
    return cores;
}

WorkerThreads::~WorkerThreads() {
    stop_.store(true);
    // Moved after stop_ is set, so a woken thread sees the stop and takes no items.
    pass_.fetch_add(1);
    pass_.notify_all();
    for (size_t k = 1; k < started_; ++k)
        pthread_join(workers_[k].handle, nullptr);
}

void WorkerThreads::run(size_t count, void (*work)(void*, size_t, size_t), void* context, bool last) {
    work_ = work;
    context_ = context;
    count_ = count;
    next_.store(0);
    // After the last pass the other threads are gone: this one takes every item.
    if (ended_) {
        take(0);
        rethrowError();
        return;
    }
    last_ = last;
    ended_ = last;
    busy_.store(started_ - 1);
    pass_.fetch_add(1);
    pass_.notify_all();
    // Only this thread starts threads and counts them busy, before they can end a pass.
    while (started_ < workers_.size() && next_.load() < count_) {
        // Counted before the start, as the new thread may finish and subtract itself at once.
        busy_.fetch_add(1);
        if (!start(started_)) {
            busy_.fetch_sub(1);
            workers_.resize(started_); // fewer threads: the others take the items left over
            break;
        }
        ++started_;
    }
    take(0);
    for (size_t busy = busy_.load(); busy != 0; busy = busy_.load())
        busy_.wait(busy);
    rethrowError();
}

void WorkerThreads::rethrowError() {
    for (std::exception_ptr& error : errors_)
        if (error) std::rethrow_exception(std::exchange(error, nullptr));
}

// The new thread begins with seen at 0 while pass_ has already moved on, so it joins the current
// pass without waiting.
bool WorkerThreads::start(size_t k) {
    workers_[k].threads = this;
    workers_[k].index = k;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    const bool started =
        pthread_attr_setstacksize(&attributes, kStackBytes) == 0 &&
        pthread_create(&workers_[k].handle, &attributes, &WorkerThreads::serve, &workers_[k]) == 0;
    pthread_attr_destroy(&attributes);
    return started;
}

void* WorkerThreads::serve(void* place) {
    const Worker& worker = *static_cast<Worker*>(place);
    WorkerThreads& threads = *worker.threads;
    for (uint32_t seen = 0;;) {
        threads.pass_.wait(seen);
        seen = threads.pass_.load();
        if (threads.stop_.load()) return nullptr;
        threads.take(worker.index);
        // Read before busy_ drops: after that the caller may return from run and set the fields
        // anew.
        const bool last = threads.last_;
        if (threads.busy_.fetch_sub(1) == 1) threads.busy_.notify_one();
        if (last) return nullptr;
    }
}

void WorkerThreads::take(size_t k) {
    try {
        for (size_t i = next_.fetch_add(1); i < count_; i = next_.fetch_add(1))
            work_(context_, i, k);
    } catch (...) {
        errors_[k] = std::current_exception();
        // Leaves the other threads no further items; those already begun still finish.
        next_.store(count_);
    }
}

} // namespace waygrid
