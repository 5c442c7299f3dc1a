/*
 * Builds byte vectors for tests from a short text. Each token loses its repeat suffix, the rest is
 * expanded into a group, either as a range or as a dotted list, and the group is appended as often
 * as the suffix says.
 */
#pragma once
// Std
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace tarvis::testing {

// Readable byte rows: "41*16" repeats a byte, "F0..FF" counts up or down
// inclusively, "01.02*10" repeats a group; tokens are separated by spaces.
inline std::vector<std::uint8_t> ParseBytes(const std::string& text) {
    std::vector<std::uint8_t> out;
    std::istringstream in(text);
    std::string token;
    while (in >> token) {
        int repeat = 1;
        if (const auto star = token.find('*'); star != std::string::npos) {
            // The repeat count is decimal although the bytes are hexadecimal: "41*16" is sixteen
            // bytes of 0x41.
            repeat = std::stoi(token.substr(star + 1));
            token = token.substr(0, star);
        }
        std::vector<std::uint8_t> group;
        if (const auto dots = token.find(".."); dots != std::string::npos) {
            const int from = std::stoi(token.substr(0, dots), nullptr, 16);
            const int to = std::stoi(token.substr(dots + 2), nullptr, 16);
            // The end is tested after the push, so both ends are included and "05..05" gives one
            // byte. Counting in int lets a range reach FF without wrapping.
            for (int v = from;; v += from <= to ? 1 : -1) {
                group.push_back(static_cast<std::uint8_t>(v));
                if (v == to) break;
            }
        } else {
            std::istringstream parts(token);
            std::string part;
            while (std::getline(parts, part, '.'))
                group.push_back(static_cast<std::uint8_t>(std::stoi(part, nullptr, 16)));
        }
        for (int r = 0; r < repeat; ++r) out.insert(out.end(), group.begin(), group.end());
    }
    return out;
}

}  // namespace tarvis::testing
