// lib
#include "sectionmap/kept_map_writer.h"
#include "core/io_error.h"
#include "sectionmap/results_file.h"

// Std
#include <algorithm>
#include <utility>

namespace tarvis {

KeptMapWriter::KeptMapWriter(std::string folder) : folder_(std::move(folder)), thread_([this] { Run(); }) {}

KeptMapWriter::~KeptMapWriter() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void KeptMapWriter::Keep(KeptMap map) {
    {
        const std::lock_guard lock(mutex_);
        const auto same = std::find_if(queue_.begin(), queue_.end(),
                                       [&](const Job& queued) { return queued.Path == map.Path; });
        Job job{map.Path, std::move(map), {}};
        if (same != queue_.end())
            *same = std::move(job);
        else
            queue_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void KeptMapWriter::KeepChange(const std::string& path, std::size_t first, std::size_t removed,
                               TDiagram entries) {
    {
        const std::lock_guard lock(mutex_);
        const auto same = std::find_if(queue_.begin(), queue_.end(),
                                       [&](const Job& queued) { return queued.Path == path; });
        Change change{first, removed, std::move(entries)};
        if (same != queue_.end())
            same->Changes.push_back(std::move(change));
        else
            queue_.push_back(Job{path, std::nullopt, {std::move(change)}});
    }
    wake_.notify_one();
}

void KeptMapWriter::Flush() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !writing_; });
}

std::optional<std::string> KeptMapWriter::TakeFailure() {
    const std::lock_guard lock(mutex_);
    return std::exchange(failure_, std::nullopt);
}

void KeptMapWriter::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, with nothing left to write
        Job job = std::move(queue_.front());
        queue_.erase(queue_.begin());
        writing_ = true;
        lock.unlock();

        if (job.Whole) copy_ = std::move(job.Whole);
        // Changes of a map this thread never had cannot be applied; the
        // keeper hands over a whole map before any change of it.
        bool known = copy_ && copy_->Path == job.Path;
        for (const Change& c : job.Changes) {
            if (!known) break;
            if (c.First + c.Removed > copy_->Diagram.size()) {
                // Not a change of this map: nothing wrong goes to the disk.
                copy_.reset();
                known = false;
                break;
            }
            SpliceEntries(copy_->Diagram, c.First, c.Removed, c.Entries);
        }
        std::optional<std::string> failure;
        if (known) {
            try {
                WriteKeptMap(folder_, *copy_, ResultsTimeText());
            } catch (const IoError& e) {
                failure = e.Description();
            } catch (const std::exception& e) {
                failure = e.what();
            }
        }
        job = Job();  // freed before the lock is taken again

        lock.lock();
        writing_ = false;
        // One report for a run of failures; a write that goes well ends the run.
        if (known && !failure) {
            failing_ = false;
            failure_.reset();
        } else if (known && !failing_) {
            failing_ = true;
            failure_ = std::move(failure);
        }
        if (queue_.empty()) idle_.notify_all();
    }
}

}  // namespace tarvis
