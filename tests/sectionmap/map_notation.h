#pragma once
// Maps written as one readable row, "Start:Code" per entry: "0:0 10:1 100:77".

// lib
#include "sectionmap/section_map.h"

// Std
#include <charconv>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace tarvis::test {

// Throws std::invalid_argument for an entry that is not "Start:Code" with a
// signed 32-bit start and a code of 0..255, so that a typo in a fixture
// fails the test instead of standing for some other map.
inline TDiagram ParseMap(const std::string& text) {
    TDiagram map;
    std::istringstream in(text);
    std::string item;
    while (in >> item) {
        const auto colon = item.find(':');
        const char* const end = item.data() + item.size();
        TDiagramEntry e{};
        unsigned code = 0;
        const bool ok = colon != std::string::npos && [&] {
            const auto r = std::from_chars(item.data(), item.data() + colon, e.Start);
            return r.ec == std::errc{} && r.ptr == item.data() + colon && colon > 0;
        }() && [&] {
            const auto r = std::from_chars(item.data() + colon + 1, end, code);
            return r.ec == std::errc{} && r.ptr == end && colon + 1 < item.size() && code <= 255;
        }();
        if (!ok) {
            std::string what = "malformed map entry \"";
            what.append(item).append("\" in \"").append(text).append("\"");
            throw std::invalid_argument(what);
        }
        e.Code = static_cast<std::uint8_t>(code);
        map.push_back(e);
    }
    return map;
}

inline std::string PrintMap(const TDiagram& map) {
    std::string text;
    for (const TDiagramEntry& e : map) {
        if (!text.empty()) text += ' ';
        text += std::to_string(e.Start) + ':' + std::to_string(static_cast<unsigned>(e.Code));
    }
    return text;
}

}  // namespace tarvis::test

namespace tarvis {
// A change in failure messages: "entries 3 .. +2 -1" for two put in place of one at 3.
inline void PrintTo(const MapSplice& c, std::ostream* os) {
    *os << "entries " << c.First << " .. +" << c.Inserted << " -" << c.Removed;
}
}  // namespace tarvis
