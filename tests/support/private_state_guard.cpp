// Linked into every test and benchmark program: one started by hand, outside
// the wrapper that ctest runs it through, still keeps its journal of originals
// and its settings in a private folder of its own, removed when it ends.

// Std
#include <cstdlib>
#include <filesystem>
#include <string>
// POSIX
#include <stdlib.h>

namespace {

class PrivateStateHome {
public:
    PrivateStateHome() {
        if (std::getenv("TARVIS_TEST_STATE")) return;  // the wrapper made one
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarvis-state-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        folder_ = pattern;
        ::setenv("XDG_STATE_HOME", folder_.c_str(), 1);
        const std::string config = folder_ + "/config";
        std::filesystem::create_directory(config);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ::setenv("TARVIS_TEST_STATE", folder_.c_str(), 1);
    }
    ~PrivateStateHome() {
        if (folder_.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

private:
    std::string folder_;
};

const PrivateStateHome privateStateHome;

}  // namespace
