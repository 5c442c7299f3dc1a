// A small stand-in for an emulator, the external program of the window
// tests. It reads the file it is given and shows a window drawn from the
// file's tile region, with a square in a corner that changes by itself; it
// exits with status 1 when the file's header is not as made, and shows an
// error box in place of the window when its checked region is not.
// `picture_engine --make FILE` writes a fresh file.

// lib
#include "tests/support/picture_engine_layout.h"
// Qt
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>
#include <QWidget>
// Std
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

using namespace tarvis::testing::engine;

constexpr int kTilesAcross = 16, kScale = 2, kSquare = 16;

bool Same(const QByteArray& file, const std::vector<std::uint8_t>& fresh, std::int32_t first,
          std::int32_t last) {
    return std::memcmp(file.constData() + first, fresh.data() + first,
                       static_cast<std::size_t>(last) - first + 1) == 0;
}

// The tiles as one picture, four grey levels.
QImage Tiles(const QByteArray& file) {
    const int tiles = (kTilesLast - kTilesFirst + 1) / 16;
    const int rows = (tiles + kTilesAcross - 1) / kTilesAcross;
    QImage image(kTilesAcross * 8, rows * 8, QImage::Format_RGB32);
    image.fill(Qt::black);
    static const QRgb levels[4] = {qRgb(0, 0, 40), qRgb(90, 90, 150), qRgb(170, 170, 210),
                                   qRgb(250, 250, 250)};
    for (int t = 0; t < tiles; ++t) {
        const auto* tile =
            reinterpret_cast<const std::uint8_t*>(file.constData()) + kTilesFirst + std::ptrdiff_t{16} * t;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const std::uint8_t b = tile[y * 2 + x / 4];
                const int value = (b >> (6 - 2 * (x % 4))) & 3;
                image.setPixel((t % kTilesAcross) * 8 + x, (t / kTilesAcross) * 8 + y, levels[value]);
            }
    }
    return image;
}

class EngineWindow : public QWidget {
public:
    explicit EngineWindow(QImage tiles) : tiles_(std::move(tiles)) {
        setWindowTitle(QStringLiteral("Испытательный движок"));
        setFixedSize(tiles_.width() * kScale + 2 * kSquare, tiles_.height() * kScale + 2 * kSquare);
        connect(&tick_, &QTimer::timeout, this, [this] { update(0, 0, kSquare, kSquare); });
        tick_.start(20);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(30, 60, 30));
        p.drawImage(QRect(kSquare, kSquare, tiles_.width() * kScale, tiles_.height() * kScale), tiles_);
        // The square's grey moves on every 20 ms by the clock, through 50 levels
        // 5 apart: two pictures taken 500 ms apart always differ in it.
        const int level = int((QDateTime::currentMSecsSinceEpoch() / 20) % 50) * 5;
        p.fillRect(0, 0, kSquare, kSquare, QColor(level, level, level));
    }

private:
    QImage tiles_;
    QTimer tick_;
};

}  // namespace

int main(int argc, char* argv[]) {
    if (argc == 3 && std::strcmp(argv[1], "--make") == 0) {
        const std::vector<std::uint8_t> fresh = FreshFile();
        std::FILE* f = std::fopen(argv[2], "wb");
        if (f == nullptr) return 2;
        const bool ok = std::fwrite(fresh.data(), 1, fresh.size(), f) == fresh.size();
        return std::fclose(f) == 0 && ok ? 0 : 2;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: picture_engine FILE | --make FILE\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) return 2;
    const QByteArray bytes = file.readAll();
    const std::vector<std::uint8_t> fresh = FreshFile();
    if (bytes.size() != kFileSize || !Same(bytes, fresh, kHeaderFirst, kHeaderLast)) {
        std::fprintf(stderr, "picture_engine: the header is broken\n");
        return 1;
    }
    QApplication app(argc, argv);
    if (!Same(bytes, fresh, kCheckedFirst, kCheckedLast)) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Испытательный движок"),
                        QStringLiteral("Данные повреждены."));
        box.exec();
        return 1;
    }
    EngineWindow window(Tiles(bytes));
    window.show();
    return app.exec();
}
