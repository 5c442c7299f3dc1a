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
                                       [&](const KeptMap& queued) { return queued.Path == map.Path; });
        if (same != queue_.end())
            *same = std::move(map);
        else
            queue_.push_back(std::move(map));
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
        KeptMap map = std::move(queue_.front());
        queue_.erase(queue_.begin());
        writing_ = true;
        lock.unlock();

        std::optional<std::string> failure;
        try {
            WriteKeptMap(folder_, map, ResultsTimeText());
        } catch (const IoError& e) {
            failure = e.Description();
        } catch (const std::exception& e) {
            failure = e.what();
        }
        map = KeptMap();  // freed before the lock is taken again

        lock.lock();
        writing_ = false;
        // One report for a run of failures; a write that goes well ends the run.
        if (!failure) {
            failing_ = false;
            failure_.reset();
        } else if (!failing_) {
            failing_ = true;
            failure_ = std::move(failure);
        }
        if (queue_.empty()) idle_.notify_all();
    }
}

}  // namespace tarvis
