#pragma once
// Writes kept maps on a thread of its own, so that neither a verdict nor a
// transfer of millions of entries waits for the disk. Only the latest map of
// each study file is written: one queued earlier and not yet begun is
// replaced by the newer one. The thread keeps its own copy of the map it
// writes, so that a change of a few entries is handed over as those entries,
// never as a copy of the whole map.

// lib
#include "sectionmap/kept_map.h"

// Std
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tarvis {

class KeptMapWriter {
public:
    explicit KeptMapWriter(std::string folder = KeptMapFolder());
    // Writes whatever is queued before it returns.
    ~KeptMapWriter();
    KeptMapWriter(const KeptMapWriter&) = delete;
    KeptMapWriter& operator=(const KeptMapWriter&) = delete;

    const std::string& Folder() const { return folder_; }

    // The whole map of a study file.
    void Keep(KeptMap map);
    // A change of the map last given to Keep for path: the `removed` entries
    // from `first` gave way to entries. Nothing happens to a path that Keep
    // has not been given.
    void KeepChange(const std::string& path, std::size_t first, std::size_t removed, TDiagram entries);
    // Returns once every map queued before the call is on the disk or failed.
    void Flush();
    // The description of a failed write, once for a run of failures; a
    // write that goes well ends the run.
    std::optional<std::string> TakeFailure();

private:
    struct Change {
        std::size_t First = 0;
        std::size_t Removed = 0;
        TDiagram Entries;
    };
    // What is still to be written for one study file: a map to start from,
    // or none to go on from the thread's copy, then the changes since.
    struct Job {
        std::string Path;
        std::optional<KeptMap> Whole;
        std::vector<Change> Changes;
    };

    void Run();

    std::string folder_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::vector<Job> queue_;
    // The writer thread's own copy of the map it wrote last: no lock.
    std::optional<KeptMap> copy_;
    bool writing_ = false;
    bool stopping_ = false;
    std::optional<std::string> failure_;
    bool failing_ = false;
    std::thread thread_;  // last, so that it starts after everything it reads
};

}  // namespace tarvis
