#pragma once
// The file copies of a join, on worker threads, while the window's thread walks, lists, makes
// folders and keeps its events running. What a single thread would do stays what happens:
// copies to one target name run in the order they were given (one worker takes every copy of a
// name, in turn), and failures come back in the order the copies were given.

#include "join/copy/CopyPlan.h"
#include "join/copy/FileCopier.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace tandrel {

class CopyPipeline {
public:
    using Idle = std::function<void()>;

    using Handle = CopyJob::Handle;
    using Job = CopyJob;

    // One worker per core, at least two. Where the system gives fewer threads, fewer; with none,
    // every copy is made on the calling thread as it is submitted, with the same results.
    explicit CopyPipeline(size_t workers = defaultWorkers());
    ~CopyPipeline(); // copies still queued are dropped, the one at work is cut short
    CopyPipeline(const CopyPipeline&) = delete;
    CopyPipeline& operator=(const CopyPipeline&) = delete;

    // Queues job. Jobs are handed to the workers in batches, when enough are queued and at
    // flush(); while too many copies are in flight, or queued copies hold too many folders open,
    // it waits, running idle() at least every few milliseconds. What idle() raises passes
    // through.
    void submit(Job job, const Idle& idle);
    // Hands the queued jobs to the workers now.
    void flush();
    // Waits for every copy given so far, running idle() meanwhile, and returns the failed ones
    // in the order the copies were given. Raises OutOfMemory when the outcome of a copy could
    // not even be recorded.
    std::vector<CopyOutcome> drain(const Idle& idle);
    // Where failed copies go as they end, once one is set: handed to it on the calling thread at
    // every submit and at drain, whose list is then empty, so that a million failures never
    // wait here. Not in the order given: the receiver orders them. None: drain returns them.
    using Failed = std::function<void(const CopyOutcome&)>;
    void sendFailuresTo(Failed failed) { failedTo_ = std::move(failed); }
    // Waits for every copy given so far without taking their failures: the descriptors they
    // hold are closed then.
    void settle(const Idle& idle);

    // Copies with this many workers from now on, as many as the descriptor budget allows (at
    // least two), once every copy given so far has ended, running idle() meanwhile. A storage
    // where each request is a round trip (a share) rewards more copies in flight.
    void setWorkers(size_t wanted, const Idle& idle);
    size_t workers() const { return lanes_.size(); }

    // The descriptors that copies in flight and the folders they hold may take at once: a
    // quarter of the process's limit, at least 16.
    static size_t descriptorBudget();
    static size_t defaultWorkers();

    // What the copies that succeeded did, so far: the copies and the same-name rules'
    // outcomes, as JoinTally has them, and the copies whose mode or times could not be set.
    struct Tally : JoinTally {
        std::uint64_t metadataLost = 0;
        Tally& operator+=(const Tally& other) {
            JoinTally::operator+=(other);
            metadataLost += other.metadataLost;
            return *this;
        }
        Tally& operator-=(const Tally& other) {
            JoinTally::operator-=(other);
            metadataLost -= other.metadataLost;
            return *this;
        }
    };
    Tally tally();
    // What tally() has grown by since it said before.
    Tally since(const Tally& before);
    // Copies counted that did not reach the destination after all (a new folder whose name
    // another took first): what they counted comes off the tally.
    void takeBack(const Tally& copies);
    // A folder made whose mode could not be set: counted with the files whose times could not.
    void countMetadataLost();

    // From now on every copy that succeeds is kept until takeEnded() takes it: for a front that
    // tells of each copy made.
    void keepEnded() { keepEnded_ = true; }
    // The copies made since the last call, in the order they ended.
    std::vector<CopyOutcome> takeEnded();

    // Runs on the worker before each copy: tests slow workers down at random with it.
    std::function<void()> beforeEachCopy;
    // Runs on the worker between chunks of each copy: tests write to a source mid-copy with it.
    std::function<void()> whileCopying;

private:
    struct Cancelled {};
    void start(size_t workers);
    void stopWorkers();
    size_t workersWithin(size_t wanted) const;
    void work(size_t lane);
    void runHere(Job job);
    struct Ended {
        std::vector<CopyOutcome> failed;
        std::vector<CopyOutcome> made; // when kept
        Tally done;
    };
    void collect(Ended& ended); // under the lock
    void passFailures();
    void run(const Job& job, Ended& ended);
    static void count(const CopyOutcome& out, Tally& done);
    void waitUntil(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready,
                   const Idle& idle);
    size_t foldersNewTo(const Job& job) const;
    void hold(const Job& job);
    void release(const Job& job);

    static constexpr size_t kInFlightAtMost = 256;
    static constexpr int kDescriptorWaits = 600; // about half a minute
    static constexpr size_t kBatch = 32;
    std::vector<std::vector<Job>> staged_; // the window thread's own, not yet handed over
    size_t stagedCount_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_;  // workers: a job or the end
    std::condition_variable ended_; // the window's thread: a copy has ended
    std::vector<std::deque<Job>> lanes_;
    // Each worker's batch at work, made here: a worker allocates nothing it cannot do without.
    std::vector<std::deque<Job>> batches_;
    size_t inFlight_ = 0;
    // The folders that queued and running copies hold open, each once, with how many hold it.
    std::unordered_map<const platform::FolderHandle*, size_t> held_;
    const size_t budget_ = descriptorBudget();
    bool stopping_ = false;
    bool waiting_ = false;               // the window's thread waits for copies to end
    std::atomic<bool> cancelled_{false}; // read by the copy in flight, without the lock
    std::vector<CopyOutcome> failures_;
    Failed failedTo_;
    std::atomic<size_t> failedCount_{0}; // failures_.size(), read without the lock
    std::vector<CopyOutcome> made_;      // kept copies made, when asked for
    std::atomic<bool> keepEnded_{false};
    std::atomic<size_t> endedCount_{0}; // ended_.size(), read without the lock
    size_t lost_ = 0; // copies whose outcome could not be recorded, for want of memory
    Tally tally_;
    const FileCopier copier_; // its pump cuts a copy short once the pipeline stops
    std::vector<std::thread> workers_;
};

} // namespace tandrel
