// Writes the number of its arguments and then each argument on a line of its
// own to the file named by TARVIS_ARGS_OUT, so a test can see exactly what a
// launched program received.

// Std
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const char* out = std::getenv("TARVIS_ARGS_OUT");
    if (!out || !*out) return 2;
    // Written beside the target and renamed, so a watcher never reads half a file.
    char partial[4096];
    if (std::snprintf(partial, sizeof partial, "%s.part", out) >= static_cast<int>(sizeof partial)) return 2;
    std::FILE* f = std::fopen(partial, "wb");
    if (!f) return 1;
    bool ok = std::fprintf(f, "%d\n", argc - 1) > 0;
    for (int i = 1; i < argc && ok; ++i) ok = std::fprintf(f, "%s\n", argv[i]) >= 0;
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(partial, out) != 0) return 1;
    return 0;
}
