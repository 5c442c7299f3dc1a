#pragma once
// A folder of a benchmark's own for the files it writes.

// Std
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tarvis::bench {

// Makes a fresh folder /tmp/tarvis-NAME-XXXXXX; empty, with the reason on
// standard error, when it cannot.
inline std::string MakeBenchFolder(const std::string& name) {
    std::string pattern = "/tmp/tarvis-" + name + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return {};
    }
    return pattern;
}

}  // namespace tarvis::bench
