#pragma once
// Maps written as one readable row, "Start:Code" per entry: "0:0 10:1 100:77".

// lib
#include "sectionmap/section_map.h"

// Std
#include <sstream>
#include <string>

namespace tarvis::test {

inline TDiagram ParseMap(const std::string& text) {
    TDiagram map;
    std::istringstream in(text);
    std::string item;
    while (in >> item) {
        const auto colon = item.find(':');
        TDiagramEntry e;
        e.Start = static_cast<std::int32_t>(std::stol(item.substr(0, colon)));
        e.Code = static_cast<std::uint8_t>(std::stoul(item.substr(colon + 1)));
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
