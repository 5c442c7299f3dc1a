#pragma once
// Writes kept maps on a thread of its own, so that neither a verdict nor a
// transfer of millions of entries waits for the disk. Only the latest map of
// each study file is written: one queued earlier and not yet begun is
// replaced by the newer one.

// lib
#include "sectionmap/kept_map.h"

// Std
#include <condition_variable>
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

    void Keep(KeptMap map);
    // Returns once every map queued before the call is on the disk or failed.
    void Flush();
    // The description of a failed write, once for a run of failures; a
    // write that goes well ends the run.
    std::optional<std::string> TakeFailure();

private:
    void Run();

    std::string folder_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::vector<KeptMap> queue_;
    bool writing_ = false;
    bool stopping_ = false;
    std::optional<std::string> failure_;
    bool failing_ = false;
    std::thread thread_;  // last, so that it starts after everything it reads
};

}  // namespace tarvis
