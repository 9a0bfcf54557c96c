// tandrel-bench-floor: the least a join has to do, timed beside tandrel-join by bench/run so that
// every figure also reads as a ratio to it. It walks the sources and copies their files on two
// threads (or N) with open, copy_file_range (read and write where that is refused) and close: no
// modes, no times, no temporary names, nothing checked. Never use it on data that matters.
//
//   tandrel-bench-floor DEST SOURCE...         each source into DEST/<its name>/..., as folders
//                                              mode lays it out (folders made with mkdir)
//   tandrel-bench-floor --flat DEST SOURCE...  every file straight into DEST, as files-only mode
//                                              does: of several files with one name only the
//                                              last one found is copied, names starting with
//                                              "~" are left out
//   --threads=N (first)                        N copying threads instead of two: on a share,
//                                              where each request waits for the server

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

enum class Layout { Mirrored, Flat };

struct Job {
    std::string from;
    std::string to;
};

// The files to copy, handed from the walk to the copying threads as they are found.
class JobQueue {
public:
    void push(Job job) {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
        ready_.notify_one();
    }
    void close() {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        ready_.notify_all();
    }
    // The next file, or false once the walk is over and every file has been taken.
    bool take(Job& job) {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [this] { return next_ < jobs_.size() || closed_; });
        if (next_ == jobs_.size()) {
            return false;
        }
        job = std::move(jobs_[next_++]);
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<Job> jobs_;
    size_t next_ = 0;
    bool closed_ = false;
};

std::atomic<int> failures{0};

void fail(const std::string& what) {
    std::fprintf(stderr, "tandrel-bench-floor: %s: %s\n", what.c_str(), std::strerror(errno));
    ++failures;
}

bool readWrite(int in, int out) {
    static thread_local char buffer[1 << 17];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got <= 0) {
            return got == 0;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer + done, static_cast<size_t>(got - done));
            if (put < 0) {
                return false;
            }
            done += put;
        }
    }
}

bool copyData(int in, int out) {
    for (bool first = true;; first = false) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t{1} << 30, 0);
        if (n > 0) {
            continue;
        }
        if (n == 0) {
            return true;
        }
        // Refused before anything was copied (another file system, an old kernel): plain reads.
        const bool refused = errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                             errno == EOPNOTSUPP || errno == EBADF;
        return first && refused && readWrite(in, out);
    }
}

void copyFile(const Job& job) {
    const int in = ::open(job.from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return fail(job.from);
    }
    const int out = ::open(job.to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        fail(job.to);
    } else {
        if (!copyData(in, out)) {
            fail(job.from);
        }
        ::close(out);
    }
    ::close(in);
}

struct Entry {
    std::string name;
    bool folder;
};

// The folders and regular files directly in one folder; links and everything else are left out.
std::vector<Entry> list(const std::string& folder) {
    std::vector<Entry> entries;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        fail(folder);
        return entries;
    }
    while (const dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) {
            continue;
        }
        unsigned char type = e->d_type;
        struct stat st;
        if (type == DT_UNKNOWN &&
            ::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR || type == DT_REG) {
            entries.push_back({e->d_name, type == DT_DIR});
        }
    }
    ::closedir(dir);
    return entries;
}

// Mirrored layout: makes the folders as it goes and queues every file at once.
void walkMirrored(const std::string& from, const std::string& to, JobQueue& queue) {
    if (::mkdir(to.c_str(), 0777) != 0 && errno != EEXIST) {
        return fail(to);
    }
    for (const Entry& e : list(from)) {
        if (e.folder) {
            walkMirrored(from + '/' + e.name, to + '/' + e.name, queue);
        } else {
            queue.push({from + '/' + e.name, to + '/' + e.name});
        }
    }
}

// Flat layout: collects every file first, the last one found under each name winning.
class FlatWalk {
public:
    void walk(const std::string& from) {
        for (const Entry& e : list(from)) {
            if (e.folder) {
                walk(from + '/' + e.name);
            } else if (e.name[0] != '~') {
                add(from + '/' + e.name, e.name);
            }
        }
    }
    void queueAll(const std::string& dest, JobQueue& queue) {
        for (Job& job : found_) {
            if (!job.from.empty()) {
                job.to = dest + '/' + job.to;
                queue.push(std::move(job));
            }
        }
    }

private:
    void add(std::string path, const std::string& name) {
        const auto [it, isNew] = latest_.emplace(name, found_.size());
        if (!isNew) {
            found_[it->second].from.clear();
            it->second = found_.size();
        }
        found_.push_back({std::move(path), name});
    }
    std::unordered_map<std::string, size_t> latest_;
    std::vector<Job> found_;
};

std::string lastName(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void walkAll(Layout layout, const std::string& dest, char** sources, int count, JobQueue& queue) {
    FlatWalk flat;
    for (int i = 0; i < count; ++i) {
        if (layout == Layout::Mirrored) {
            walkMirrored(sources[i], dest + '/' + lastName(sources[i]), queue);
        } else {
            flat.walk(sources[i]);
        }
    }
    flat.queueAll(dest, queue);
    queue.close();
}

} // namespace

int main(int argc, char** argv) {
    int first = 1;
    size_t threads = 2;
    if (argc > first && std::strncmp(argv[first], "--threads=", 10) == 0)
        threads = std::max(1, std::atoi(argv[first++] + 10));
    const bool flat = argc > first && std::strcmp(argv[first], "--flat") == 0;
    first += flat ? 1 : 0;
    if (argc < first + 2) {
        std::fprintf(stderr, "usage: tandrel-bench-floor [--threads=N] [--flat] DEST SOURCE...\n");
        return 2;
    }
    JobQueue queue;
    auto copying = [&queue] {
        for (Job job; queue.take(job);) {
            copyFile(job);
        }
    };
    std::vector<std::thread> copiers;
    for (size_t i = 0; i < threads; ++i)
        copiers.emplace_back(copying);
    walkAll(flat ? Layout::Flat : Layout::Mirrored, argv[first], argv + first + 1, argc - first - 1,
            queue);
    for (std::thread& copier : copiers)
        copier.join();
    return failures == 0 ? 0 : 1;
}
