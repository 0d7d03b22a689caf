// Check boxes on a settings card as the program draws them: the edge of an
// unchecked box keeps 3 : 1 against the card in the dark look and the light
// one. The renders are kept in artifacts/looks for people to look at.
#include "looks/ControlStyle.h"
#include "looks/SettingsForm.h"
#include "support/Artifacts.h"
#include "support/RenderCheck.h"
#include "support/ScopedLook.h"

#include <QCheckBox>
#include <QImage>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// How far right of the card's pixel beside a box its edge is looked for.
constexpr int kBeside = 4;
constexpr int kReach = 24;

struct BoxEdge {
    double contrast = 1;
    QImage render;
};

// An unchecked and a checked box on a card, drawn in the look of the moment.
BoxEdge drawnEdge() {
    ControlStyle style;
    SettingsForm form(QStringLiteral("Check boxes"));
    SettingsSection* section = form.addSection(QStringLiteral("Switches"));
    QCheckBox* off = section->addToggle(QStringLiteral("Unchecked"), false);
    QCheckBox* on = section->addToggle(QStringLiteral("Checked"), true);
    off->setStyle(&style);
    on->setStyle(&style);
    form.finish();
    form.resize(320, 220);
    form.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    BoxEdge edge;
    edge.render = form.grab().toImage();
    const QPoint beside = off->mapTo(&form, QPoint(-kBeside, off->height() / 2));
    const qreal scale = edge.render.devicePixelRatio();
    edge.contrast = RenderCheck::edgeContrast(edge.render, (QPointF(beside) * scale).toPoint(), int(kReach * scale));
    return edge;
}

TEST(ControlStyleTest, AnUncheckedBoxsEdgeKeepsThreeToOneAgainstTheCardInBothLooks) {
    for (const bool dark : {true, false}) {
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        SCOPED_TRACE(look.toStdString());
        const ScopedLook scoped(dark);
        const BoxEdge edge = drawnEdge();
        EXPECT_FALSE(Artifacts::save(edge.render, QStringLiteral("check-boxes-%1.png").arg(look)).isEmpty());
        EXPECT_GE(edge.contrast, 3.0);
    }
}

} // namespace
