#include "join/copy/CopyPipeline.h"

#include "join/copy/JoinError.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <new>
#include <string>
#include <system_error>
#include <utility>

namespace tandrel {

namespace {

// How long the window's thread waits for a copy before it lets its events run again.
constexpr auto kIdleEvery = std::chrono::milliseconds(10);

// Keep-both copies of "a.txt" may end as "a (2).txt": every copy to a name of that family
// shares the lane, so that each takes the free name a single thread would have given it.
size_t laneOf(const CopyPipeline::Job& job, size_t lanes) {
    const fs::path& name = job.policy->names.rule == SameName::KeepBoth
                               ? SameNameRule::unnumbered(job.targetName)
                               : job.targetName;
    return std::hash<fs::path::string_type>()(platform::sameNameKey(name, job.nameCase)) % lanes;
}

} // namespace

size_t CopyPipeline::descriptorBudget() {
    return std::max<size_t>(16, platform::descriptorLimit() / 4);
}

size_t CopyPipeline::defaultWorkers() {
    return std::max<size_t>(2, std::thread::hardware_concurrency());
}

CopyPipeline::CopyPipeline(size_t workers)
    : copier_([this] {
          if (cancelled_.load(std::memory_order_relaxed))
              throw Cancelled();
          if (whileCopying)
              whileCopying();
      }) {
    start(workers);
}

void CopyPipeline::start(size_t workers) {
    staged_.assign(std::max<size_t>(1, workers), {});
    lanes_.assign(staged_.size(), {});
    batches_.assign(lanes_.size(), {});
    const size_t wanted = lanes_.size();
    std::string why;
    try {
        workers_.reserve(wanted);
        for (size_t lane = 0; lane < lanes_.size(); ++lane)
            workers_.emplace_back([this, lane] { work(lane); });
    } catch (const std::bad_alloc&) { // a thread's state or stack could not be had
        why = "out of memory";
    } catch (const std::system_error& e) { // no thread to be had (a process limit)
        why = e.what();
    }
    if (workers_.size() == lanes_.size())
        return;
    // The lanes that have a worker take every copy; with none, the calling thread copies.
    std::lock_guard<std::mutex> lock(mutex_);
    lanes_.resize(std::max<size_t>(1, workers_.size()));
    staged_.resize(lanes_.size());
    static std::once_flag said;
    std::call_once(said, [&] {
        std::fprintf(stderr,
                     "cannot start copying threads (%s): the copies run on %zu thread%s of %zu\n",
                     why.c_str(), std::max<size_t>(1, workers_.size()),
                     workers_.size() > 1 ? "s instead" : " instead", wanted);
    });
}

void CopyPipeline::stopWorkers() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
    workers_.clear();
    stopping_ = false;
}

size_t CopyPipeline::workersWithin(size_t wanted) const {
    // Each copy at work holds three descriptors; the folders queued copies hold need some too.
    return std::max<size_t>(2, std::min(wanted, budget_ / 4));
}

void CopyPipeline::setWorkers(size_t wanted, const Idle& idle) {
    const size_t workers = workersWithin(wanted);
    if (workers_.empty() || workers == lanes_.size())
        return;   // no thread could be had before: the calling thread goes on copying
    settle(idle); // the copies given so far end on the lanes they were given to
    stopWorkers();
    start(workers);
}

// Without workers every copy is made at once, in the order given, on the calling thread.
void CopyPipeline::runHere(Job job) {
    Ended ended;
    run(job, ended);
    std::lock_guard<std::mutex> lock(mutex_);
    collect(ended);
}

void CopyPipeline::collect(Ended& ended) {
    for (CopyOutcome& f : ended.failed)
        failures_.push_back(std::move(f));
    ended.failed.clear();
    failedCount_.store(failures_.size(), std::memory_order_relaxed);
    for (CopyOutcome& made : ended.made)
        made_.push_back(std::move(made));
    ended.made.clear();
    endedCount_.store(made_.size(), std::memory_order_relaxed);
    tally_ += ended.done;
    ended.done = {};
}

std::vector<CopyOutcome> CopyPipeline::takeEnded() {
    std::vector<CopyOutcome> out;
    if (endedCount_.load(std::memory_order_relaxed) == 0)
        return out; // the walk asks at every file: most times without the lock
    std::lock_guard<std::mutex> lock(mutex_);
    out.swap(made_);
    endedCount_.store(0, std::memory_order_relaxed);
    return out;
}

CopyPipeline::~CopyPipeline() {
    cancelled_ = true;
    stopWorkers();
}

void CopyPipeline::waitUntil(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready,
                             const Idle& idle) {
    while (!ready()) {
        waiting_ = true;
        const bool done = ended_.wait_for(lock, kIdleEvery, ready);
        waiting_ = false;
        if (done)
            return;
        if (idle) {
            lock.unlock();
            idle(); // the window repaints and takes its clicks while the copies go on
            lock.lock();
        }
    }
}

size_t CopyPipeline::foldersNewTo(const Job& job) const {
    size_t count = 0;
    for (const platform::FolderHandle* folder : {job.from.get(), job.to.get()})
        count += folder && !held_.count(folder) ? 1 : 0;
    return count - (count == 2 && job.from == job.to ? 1 : 0);
}

void CopyPipeline::hold(const Job& job) {
    for (const platform::FolderHandle* folder : {job.from.get(), job.to.get()})
        if (folder)
            ++held_[folder];
}

void CopyPipeline::release(const Job& job) {
    for (const platform::FolderHandle* folder : {job.from.get(), job.to.get()}) {
        const auto it = folder ? held_.find(folder) : held_.end();
        if (it != held_.end() && --it->second == 0)
            held_.erase(it);
    }
}

// Every copy at work takes three descriptors (its source, its copy and the copy's lock), and every
// folder that a queued copy holds keeps one open: together they stay within the budget, checked at
// every submit, so that a tree of many small folders cannot queue its way past the process's limit.
void CopyPipeline::submit(Job job, const Idle& idle) {
    passFailures();
    if (workers_.empty())
        return runHere(std::move(job));
    const size_t working = 3 * lanes_.size(); // source, copy, and the copy's lock
    std::unique_lock<std::mutex> lock(mutex_);
    const auto fits = [&] {
        return inFlight_ + stagedCount_ < kInFlightAtMost &&
               (held_.empty() || held_.size() + foldersNewTo(job) + working <= budget_);
    };
    if (!fits()) {
        lock.unlock();
        flush(); // what is staged must reach the workers for anything to end
        lock.lock();
        waitUntil(lock, fits, idle);
    }
    hold(job);
    lock.unlock();
    staged_[laneOf(job, lanes_.size())].push_back(std::move(job));
    if (++stagedCount_ >= kBatch)
        flush();
}

// Each job counts as in flight the moment its lane holds it, so that an allocation failure
// halfway leaves the count true: the jobs handed over run, the rest stay staged.
void CopyPipeline::flush() {
    if (stagedCount_ == 0)
        return;
    struct Notify {
        std::condition_variable& wake;
        ~Notify() { wake.notify_all(); }
    } notify{wake_};
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t lane = 0; lane < lanes_.size(); ++lane) {
        std::vector<Job>& staged = staged_[lane];
        size_t moved = 0;
        try {
            for (; moved < staged.size(); ++moved) {
                lanes_[lane].push_back(std::move(staged[moved]));
                ++inFlight_;
            }
        } catch (...) {
            staged.erase(staged.begin(), staged.begin() + static_cast<std::ptrdiff_t>(moved));
            stagedCount_ -= moved;
            throw;
        }
        staged.clear();
        stagedCount_ -= moved;
    }
}

void CopyPipeline::settle(const Idle& idle) {
    flush();
    std::unique_lock<std::mutex> lock(mutex_);
    waitUntil(
        lock, [this] { return inFlight_ == 0; }, idle);
}

std::vector<CopyOutcome> CopyPipeline::drain(const Idle& idle) {
    settle(idle);
    std::unique_lock<std::mutex> lock(mutex_);
    std::vector<CopyOutcome> out;
    out.swap(failures_);
    failedCount_.store(0, std::memory_order_relaxed);
    const size_t lost = std::exchange(lost_, 0);
    lock.unlock();
    if (lost > 0) // a copy whose outcome could not be kept is never passed off as done
        throw OutOfMemory("recording the outcome of " + std::to_string(lost) +
                          (lost == 1 ? " copy" : " copies"));
    if (failedTo_) {
        for (const CopyOutcome& f : out)
            failedTo_(f);
        return {};
    }
    std::sort(out.begin(), out.end(),
              [](const CopyOutcome& a, const CopyOutcome& b) { return a.order < b.order; });
    return out;
}

// The failures ended so far go on: the workers keep no more of them than the copies in flight.
void CopyPipeline::passFailures() {
    if (!failedTo_ || failedCount_.load(std::memory_order_relaxed) == 0)
        return;
    std::vector<CopyOutcome> out;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        out.swap(failures_);
        failedCount_.store(0, std::memory_order_relaxed);
    }
    for (const CopyOutcome& f : out)
        failedTo_(f);
}

void CopyPipeline::work(size_t lane) {
    std::deque<Job>& batch = batches_[lane];
    Ended ended;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !lanes_[lane].empty(); });
        if (stopping_)
            return;
        batch.swap(lanes_[lane]); // the whole lane, in order, for one lock
        lock.unlock();
        const size_t taken = batch.size();
        size_t lost = 0;
        for (Job& job : batch) {
            try {
                run(job, ended);
            } catch (...) { // even the failure could not be recorded (out of memory)
                ++lost;
            }
        }
        lock.lock();
        for (const Job& job : batch)
            release(job);
        lock.unlock();
        batch.clear(); // closes the folders no one else holds, once they are no longer counted
        lock.lock();
        try {
            collect(ended);
        } catch (...) {
            lost += ended.failed.size() + ended.made.size();
            ended.failed.clear();
            ended.made.clear();
        }
        lost_ += lost;
        inFlight_ -= taken;
        if (waiting_)
            ended_.notify_all();
    }
}

void CopyPipeline::countMetadataLost() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++tally_.metadataLost;
}

CopyPipeline::Tally CopyPipeline::tally() {
    std::lock_guard<std::mutex> lock(mutex_);
    return tally_;
}

CopyPipeline::Tally CopyPipeline::since(const Tally& before) {
    Tally grown = tally();
    return grown -= before;
}

void CopyPipeline::takeBack(const Tally& copies) {
    std::lock_guard<std::mutex> lock(mutex_);
    tally_ -= copies;
}

void CopyPipeline::count(const CopyOutcome& out, Tally& done) {
    using Verdict = NameDecision::Verdict;
    switch (out.verdict) {
    case Verdict::Unchanged:
        return void(++done.unchanged);
    case Verdict::Identical:
        return void(++done.identical);
    case Verdict::Keep:
        return void(++done.kept);
    case Verdict::Newer:
        return void(++done.newer);
    default:
        break;
    }
    if (out.replaced)
        ++done.replaced;
    else
        ++(out.targetName != out.sourceName ? done.keptBoth : done.copied);
    done.bytes += out.bytes;
}

void CopyPipeline::run(const Job& job, Ended& ended) {
    CopyOutcome out;
    try {
        if (beforeEachCopy)
            beforeEachCopy();
        // No descriptor left is no fault of this file: the copies of other workers end and
        // close theirs, then it is tried again.
        for (int wait = 0; !cancelled_; ++wait) {
            out = copier_.copy(job);
            if (!out.failed() || !platform::outOfDescriptors(out.code) || wait == kDescriptorWaits)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(wait + 1, 50)));
        }
    } catch (const Cancelled&) {
        return; // the pipeline is going away; nobody is left to tell
    } catch (const std::bad_alloc&) {
        out = CopyOutcome::of(job).fail(CopyOutcome::Fault::Source, "out of memory while copying");
    } catch (const std::exception& e) {
        out = CopyOutcome::of(job).fail(CopyOutcome::Fault::Source, e.what());
    } catch (...) { // nothing may end a worker: its lane would never be done
        out = CopyOutcome::of(job).fail(CopyOutcome::Fault::Source, "unknown error");
    }
    if (cancelled_)
        return;
    if (out.failed())
        return ended.failed.push_back(std::move(out));
    count(out, ended.done);
    ended.done.metadataLost += out.metadataLost ? 1 : 0;
    if (keepEnded_.load(std::memory_order_relaxed))
        ended.made.push_back(std::move(out));
}

} // namespace tandrel
