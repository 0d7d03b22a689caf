// Where the keyboard is, on every page of the main window in both looks:
// every control Tab reaches looks different while it holds the focus, the
// picture tiles included, whose ring lies inside the picture's frame, on the
// chosen tile as on the others. The focused controls are kept as pictures.
#include "looks/FocusRing.h"
#include "PageRender.h"
#include "mainwindow/LiveSettingsControl.h"
#include "mainwindow/SampleTile.h"
#include "support/Artifacts.h"
#include "support/FakePlatform.h"
#include "support/TestPageServices.h"

#include <QAbstractScrollArea>
#include <QPainter>

#include <gtest/gtest.h>

#include <tuple>

namespace {

constexpr int kSheetGap = 6;

// Shows `pane` in the active window, as after the user has pressed Tab.
class FocusedPage {
public:
    FocusedPage(TestPageServices& pages, MainWindowPane pane, bool dark) : m_render(Defaults::shared(), dark) {
        m_render.show(pane, [&pages, pane] { return MainWindowView::standardPage(pane, pages.services()); });
        QWidget* window = m_render.view().window();
        window->activateWindow();
        m_active = QTest::qWaitForWindowActive(window);
        window->setAttribute(Qt::WA_KeyboardFocusChange);
    }

    bool isActive() const { return m_active; }
    QWidget& page() { return *m_render.view().page(); }

    // `control` as drawn with the focus elsewhere, and as drawn with it.
    std::pair<QImage, QImage> drawn(QWidget& control) {
        m_render.view().sidebar()->setFocus(Qt::TabFocusReason);
        PageRender::settle();
        const QImage without = control.grab().toImage();
        control.setFocus(Qt::TabFocusReason);
        PageRender::settle();
        return {without, control.grab().toImage()};
    }

private:
    PageRender m_render;
    bool m_active = false;
};

class FocusRingTest : public ::testing::TestWithParam<std::tuple<MainWindowPane, bool>> {
protected:
    ScopedFakePlatform platform;
    TestPageServices pages;
};

TEST_P(FocusRingTest, EveryControlTabReachesLooksDifferentWhileItHasTheFocus) {
    FocusedPage shown(pages, std::get<0>(GetParam()), std::get<1>(GetParam()));
    ASSERT_TRUE(shown.isActive());
    int controls = 0;
    QList<QImage> focused;
    for (QWidget* control : shown.page().findChildren<QWidget*>()) {
        // The page's own scroll view takes Tab to scroll; it has no face of its own.
        if (!control->isVisible() || !control->isEnabled() || !(control->focusPolicy() & Qt::TabFocus)
            || qobject_cast<QAbstractScrollArea*>(control) || control->focusProxy())
            continue;
        ++controls;
        const auto [without, with] = shown.drawn(*control);
        focused << with;
        EXPECT_NE(without, with) << control->metaObject()->className() << " \""
                                 << control->property("text").toString().toStdString() << "\" shows no focus";
    }
    if (std::get<0>(GetParam()) != MainWindowPane::Dashboard) {
        EXPECT_GT(controls, 0);
    }
    // Every control with the focus, one under the other, for people to look at.
    int width = 0;
    int height = 0;
    for (const QImage& image : std::as_const(focused)) {
        width = std::max(width, image.width());
        height += image.height() + kSheetGap;
    }
    QImage sheet(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
    sheet.fill(shown.page().palette().color(QPalette::Window));
    QPainter painter(&sheet);
    int top = 0;
    for (const QImage& image : std::as_const(focused)) {
        painter.drawImage(0, top, image);
        top += image.height() + kSheetGap;
    }
    painter.end();
    const QString name = MainWindowPanes::title(std::get<0>(GetParam())).toLower().replace(QLatin1Char(' '), '-');
    Artifacts::save(sheet, QStringLiteral("focus-%1-%2.png").arg(name, std::get<1>(GetParam()) ? "dark" : "light"));
}

INSTANTIATE_TEST_SUITE_P(Pages, FocusRingTest,
                         ::testing::Combine(::testing::ValuesIn(MainWindowPanes::all()), ::testing::Bool()),
                         [](const auto& info) {
                             QString title = MainWindowPanes::title(std::get<0>(info.param));
                             title.remove(QLatin1Char(' '));
                             return title.toStdString() + (std::get<1>(info.param) ? "Dark" : "Light");
                         });

// The number of pixels of `image` within `area` drawn in `colour`.
int pixelsOf(const QImage& image, const QRect& area, const QColor& colour) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y).rgb() == colour.rgb())
                ++count;
    return count;
}

class FocusedTileTest : public ::testing::TestWithParam<bool> {
protected:
    ScopedFakePlatform platform;
    TestPageServices pages;
};

TEST_P(FocusedTileTest, TheChosenTileShowsTheRingInsideItsFrame) {
    const bool dark = GetParam();
    FocusedPage shown(pages, MainWindowPane::General, dark);
    ASSERT_TRUE(shown.isActive());
    const QList<LiveSettingsControl*> controls = shown.page().findChildren<LiveSettingsControl*>();
    ASSERT_EQ(controls.size(), 1);
    LiveSettingsControl& theme = *controls.first();
    SampleTile& chosen = *theme.tiles().at(theme.selectedIndex());
    const auto [without, with] = shown.drawn(chosen);

    const QColor ring = FocusRing::colour(chosen.palette(), false);
    const QRect picture(0, 0, chosen.width(), chosen.sampleHeight());
    EXPECT_EQ(pixelsOf(without, picture, ring), 0);
    EXPECT_GT(pixelsOf(with, picture, ring), 2 * chosen.width()) << "no ring round the picture";
    // The label is as it was.
    const QRect label(0, chosen.sampleHeight(), chosen.width(), chosen.height() - chosen.sampleHeight());
    EXPECT_EQ(without.copy(label), with.copy(label));

    const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
    EXPECT_FALSE(Artifacts::save(theme.grab().toImage(), QStringLiteral("focused-tile-%1.png").arg(look)).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Looks, FocusedTileTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

} // namespace
