#pragma once
// lib
#include "sectionmap/map_layout.h"
#include "sectionmap/section_map.h"
// Qt
#include <QObject>
#include <QPointer>
// Std
#include <cstdint>
#include <memory>
#include <vector>

class QFont;
class QFrame;
class QPainter;
class QScrollBar;
class QWidget;

namespace tarvis::ui {

// What the list and the bar draw. The main window shows its Diagram through
// DiagramSource; the pattern window shows its own entries, which carry their
// own last index and may share bytes, through a source of its own. Where
// the entries lie on the bar is layout, kept beside the views (the main
// window's views lay out their own rows), never in the map.
class MapPaintSource {
public:
    virtual ~MapPaintSource() = default;
    // Entries, the end entry counted: EntryCount() - 1 sections.
    virtual std::int32_t EntryCount() const = 0;
    virtual std::int32_t Start(std::int32_t i) const = 0;
    virtual std::int32_t Last(std::int32_t i) const = 0;  // inclusive
    virtual std::uint8_t Code(std::int32_t i) const = 0;
    // The bar row of entry i's top edge, as the last layout placed it.
    virtual std::uint16_t Y(std::int32_t i) const = 0;
    // The section marked with the thick line on both views; -1 marks none.
    virtual std::int32_t Marked() const = 0;
    // 0 for the main window; the pattern window draws one pixel to the right.
    virtual int Shift() const { return 0; }
    // True when both Start and Last rise from each entry to the next, as in
    // every map the program lays out; the bar then draws a crowd of entries
    // on one row by its last one.
    virtual bool Rising() const { return false; }
};

// The main map: a section ends where the next one starts, on the bar rows
// the views laid out for it. A current section outside the map marks nothing.
class DiagramSource : public MapPaintSource {
public:
    DiagramSource(const DiagramEntries& diagram, const std::int32_t& currentSection, const BarRowLayout& rows)
        : diagram_(diagram), current_(currentSection), rows_(rows) {}
    std::int32_t EntryCount() const override { return static_cast<std::int32_t>(diagram_.size()); }
    std::int32_t Start(std::int32_t i) const override { return diagram_[i].Start; }
    std::int32_t Last(std::int32_t i) const override { return diagram_[i + 1].Start - 1; }
    std::uint8_t Code(std::int32_t i) const override { return diagram_[i].Code; }
    // Rows of a map not laid out yet read as the frame's top; nothing should read them then.
    std::uint16_t Y(std::int32_t i) const override {
        return static_cast<std::size_t>(i) < rows_.size() ? rows_[static_cast<std::size_t>(i)]
                                                          : std::uint16_t{8};
    }
    std::int32_t Marked() const override {
        return current_ >= 0 && current_ < EntryCount() - 1 ? current_ : -1;
    }
    // Starts rise strictly in a valid map, and so do the ends derived from them.
    bool Rising() const override { return true; }

private:
    const DiagramEntries& diagram_;
    const std::int32_t& current_;
    const BarRowLayout& rows_;
};

// Paints the schematic list whose logical top-left is (0, -scrollPosition)
// in a viewport of viewHeight rows; only the rows that can reach the
// viewport are drawn, the picture is that of drawing every row.
void PaintMapList(QPainter& p, const MapPaintSource& src, bool showHex, std::int64_t scrollPosition,
                  int viewHeight);
// Paints the proportional bar of height barHeight with its "HEX"/"DEC"
// caption at (captionX, 1). Sections and labels fully covered by later
// drawing are skipped, so the picture is that of drawing all in order.
void PaintMapBar(QPainter& p, const MapPaintSource& src, bool showHex, int barHeight, int captionX);

// The faces of the views' texts: the indices, and the section numbers.
QFont IndexFont();
QFont NumberFont();

// The two map views of a window: the list panel with the list canvas and its
// scroll bar, and the bar panel with the bar canvas, drawing what the source
// gives. The owner places the panels and sets their heights; the views follow.
// The views own the list's layout and scrolling and the number base they
// show, which the owner sets.
class MapViews : public QObject {
    Q_OBJECT
public:
    MapViews(const MapPaintSource& source, bool showHex, QWidget* parent);
    ~MapViews() override;  // deletes the panels with their canvases

    QFrame* ListPanel() const { return listPanel_; }
    QFrame* BarPanel() const { return barPanel_; }
    // The list canvas is a viewport over the list: its picture shows list row y at
    // widget row y + LogicalListTop().
    QWidget* ListCanvas() const { return listCanvas_; }
    QWidget* BarCanvas() const { return barCanvas_; }
    QScrollBar* ListScroller() const { return listScroller_; }

    // The list's logical height (n * 34 - 18; 1 before the first layout)
    // and its top inside the list panel (-scroll position).
    std::int64_t LogicalListHeight() const { return listHeight_; }
    std::int64_t LogicalListTop() const { return -scroll_.Position; }
    const ListScrollBar& ListScroll() const { return scroll_; }
    const ScrollBarUnits& ScrollUnits() const { return units_; }
    int CurrentBarHeight() const;  // B for the present height of the bar panel

    // Sizes the list for the source's entries, sets up the scroll bar, applies
    // its position and repaints both views; nothing while the source is empty.
    void LayoutList();
    void RepaintMaps();
    bool ShowHex() const { return showHex_; }
    // Indices in hexadecimal (true) or decimal; repaints on a change.
    void SetShowHex(bool showHex);
    // Scrolls the list so that the row of entry `row` is in sight.
    void ScrollToEntry(std::int32_t row);
    // Moves the list to a position as the scroll bar would, clamped.
    void ScrollListTo(std::int64_t position);
    // Fits the scroll bar and the canvases to the panels; a panel placed
    // before its window is shown tells nothing of its size until then.
    void FollowPanelHeights();

signals:
    void ListSectionPressed(int section);
    void BarSectionPressed(int section);

private:
    friend class MapListCanvas;
    friend class MapBarCanvas;
    void ListScrolled();
    void ListScrollAction(int action);
    void PaintList(QPainter& p);
    void PaintBar(QPainter& p);
    void PressList(int y);
    void PressBar(int y);
    bool eventFilter(QObject* watched, QEvent* event) override;

    const MapPaintSource& source_;
    bool showHex_;
    QFrame* listPanel_ = nullptr;
    QFrame* barPanel_ = nullptr;
    // The panels belong to these views, unless someone deleted them first.
    QPointer<QObject> listPanelAlive_;
    QPointer<QObject> barPanelAlive_;
    QWidget* listCanvas_ = nullptr;
    QWidget* barCanvas_ = nullptr;
    QScrollBar* listScroller_ = nullptr;
    std::int64_t listHeight_ = 1;
    ListScrollBar scroll_;
    ScrollBarUnits units_;
};

// The main window's views of Diagram, marking CurrentSection. The bar rows
// of its entries are theirs: the map holds no layout.
class SectionMapViews : public MapViews {
    Q_OBJECT
public:
    SectionMapViews(const SectionMap& map, bool showHex, QWidget* parent);

    // Lays out the bar rows of every entry, then the list, and repaints;
    // nothing while the map is empty.
    void LayoutSectionMap();
    // After a change of the map that `change` tells: only the rows of the
    // entries it touched are laid out again (all of them when the bar's
    // height or the file's length changed since), then the list.
    void LayoutSectionMap(const MapSplice& change);
    // The bar row of entry i, as the last layout placed it.
    std::uint16_t BarRow(std::int32_t i) const { return rows_[static_cast<std::size_t>(i)]; }
    std::vector<std::uint16_t> BarRows() const { return rows_.Rows(); }
    void RepaintSectionMap() { RepaintMaps(); }
    void ScrollToCurrentSection() { ScrollToEntry(map_.CurrentSection); }

private:
    // Built before the views that read them.
    struct Source {
        explicit Source(const SectionMap& map) : diagram(map.Diagram, map.CurrentSection, rows) {}
        BarRowLayout rows;
        DiagramSource diagram;
    };
    SectionMapViews(const SectionMap& map, bool showHex, QWidget* parent, std::unique_ptr<Source> source);

    const SectionMap& map_;
    std::unique_ptr<Source> source_;
    BarRowLayout& rows_;
};

}  // namespace tarvis::ui
