// Vertical scroll bars and progress bars drawn a tile at a time look as their style draws them whole, and
// are drawn on the window thread alone: with every helper thread of Qt's painter held busy, they are
// still drawn.
#include "WaitUntil.h"

#include "controls/storylist/TiledPaintStyle.h"

#include <QApplication>
#include <QImage>
#include <QProgressBar>
#include <QScrollBar>
#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

namespace {

struct Bars
{
    std::unique_ptr<QWidget> widget;
    const char *name;
    bool tiled = true;   // a horizontal scroll bar is drawn whole
};

std::vector<Bars> someBars()
{
    std::vector<Bars> bars;
    const auto scrollBar = [&](const char *name, Qt::Orientation orientation, QSize size, int value) {
        auto bar = std::make_unique<QScrollBar>(orientation);
        bar->resize(size);
        bar->setRange(0, 100000);
        bar->setPageStep(40);
        bar->setValue(value);
        bars.push_back({std::move(bar), name, orientation == Qt::Vertical});
    };
    scrollBar("a tall scroll bar at its top", Qt::Vertical, QSize(16, 1400), 0);
    scrollBar("a tall scroll bar part way", Qt::Vertical, QSize(16, 1400), 41234);
    scrollBar("a tall scroll bar at its end", Qt::Vertical, QSize(16, 1400), 100000);
    scrollBar("a wide scroll bar", Qt::Horizontal, QSize(1400, 16), 70000);
    scrollBar("a scroll bar shorter than a tile", Qt::Vertical, QSize(16, 10), 5);
    for (const int value : {0, 37, 100}) {
        auto bar = std::make_unique<QProgressBar>();
        bar->resize(420, 14);
        bar->setTextVisible(false);
        bar->setRange(0, 100);
        bar->setValue(value);
        bars.push_back({std::move(bar), value == 0 ? "an empty progress bar" : value == 100 ? "a full progress bar"
                                                                                             : "a progress bar part way"});
    }
    auto busy = std::make_unique<QProgressBar>();
    busy->resize(420, 200);
    busy->setRange(0, 100);
    busy->setValue(60);
    bars.push_back({std::move(busy), "a tall progress bar with its text"});
    return bars;
}

QImage drawn(QWidget &widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// The largest difference of a colour channel between two images of one size.
int largestDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q), qAlpha(p) - qAlpha(q)})
                largest = qMax(largest, qAbs(d));
        }
    }
    return largest;
}

TEST(TiledPaintStyle, DrawsEachBarAsItsStyleDoes)
{
    for (Bars &bar : someBars()) {
        SCOPED_TRACE(bar.name);
        const QImage whole = drawn(*bar.widget);
        TiledPaintStyle::applyTo(bar.widget.get());
        ASSERT_NE(bar.widget->style(), QApplication::style());
        const QImage tiled = drawn(*bar.widget);
        ASSERT_EQ(tiled.size(), whole.size());
        // Antialiased edges laid over each other in a tile may round one level apart.
        EXPECT_LE(largestDifference(tiled, whole), 1);
    }
}

// Holds every thread of Qt's global pool (the raster painter's helpers) until let go, or until a
// long time has passed; then tells whether it was let go or ran out of time.
class HeldPool
{
public:
    HeldPool()
        : m_pool(*QThreadPool::globalInstance()), m_threads(m_pool.maxThreadCount())
    {
        m_pool.setMaxThreadCount(2);
        for (int i = 0; i < m_pool.maxThreadCount(); ++i)
            m_pool.start([this] {
                m_started.release();
                if (!m_letGo.tryAcquire(1, kLongestHoldMs))
                    m_ranOut = true;
            });
        m_held = m_started.tryAcquire(m_pool.maxThreadCount(), kLongestHoldMs);
    }
    ~HeldPool()
    {
        letGo();
        m_pool.setMaxThreadCount(m_threads);
    }
    bool held() const { return m_held; }
    // True when every thread was held until now.
    bool letGo()
    {
        m_letGo.release(m_pool.maxThreadCount());
        m_pool.waitForDone();
        return !m_ranOut;
    }

private:
    static constexpr int kLongestHoldMs = 60000;
    QThreadPool &m_pool;
    int m_threads;
    QSemaphore m_started;
    QSemaphore m_letGo;
    std::atomic<bool> m_ranOut{false};
    bool m_held = false;
};

TEST(TiledPaintStyle, DrawsOnTheWindowThreadAlone)
{
    std::vector<Bars> bars = someBars();
    for (Bars &bar : bars)
        TiledPaintStyle::applyTo(bar.widget.get());
    HeldPool pool;
    ASSERT_TRUE(pool.held());
    for (Bars &bar : bars) {
        if (bar.tiled)
            drawn(*bar.widget);
    }
    // A bar handed to a helper would have waited for the pool to be let go.
    EXPECT_TRUE(pool.letGo()) << "a bar was drawn only once the painter's helpers were free";
}

} // namespace
