// The voice picker's two keyboard stops as a screen reader sees them over
// AT-SPI: one spin box each with its name, hint, value text and actions, the
// chips and cards beneath hidden, and an increase that changes the language.
#include <atspi/atspi.h> // before Qt: GLib headers use the name "signals"

#include "reader/VoicePicker.h"
#include "support/TestPageServices.h"

#include <QtConcurrent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Defaults such as an invalid role and -1 children make a field that was never read stand out in a
// failure message.
struct Element {
    AtspiRole role = ATSPI_ROLE_INVALID;
    QString description;
    // The text a screen reader says as a spin box's value.
    QString shown;
    int children = -1;
    QStringList actions;
};

// Takes ownership of a GLib string and frees it after copying; a null pointer gives an empty
// QString.
QString text(gchar* owned) {
    const QString result = QString::fromUtf8(owned ? owned : "");
    g_free(owned);
    return result;
}

// The first element named `name` below `root`, depth first; the caller unrefs it.
AtspiAccessible* find(AtspiAccessible* root, const QString& name, int depth = 0) {
    // Caps the depth-first walk at 15 levels, so a deep or cyclic tree cannot recurse without end.
    if (depth > 14)
        return nullptr;
    const int count = atspi_accessible_get_child_count(root, nullptr);
    for (int i = 0; i < count; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(root, i, nullptr);
        if (!child)
            continue;
        if (text(atspi_accessible_get_name(child, nullptr)) == name)
            return child;
        AtspiAccessible* found = find(child, name, depth + 1);
        // Drops the child's reference once its subtree is searched; a matching child is returned
        // with its reference, which passes to the caller.
        g_object_unref(child);
        if (found)
            return found;
    }
    return nullptr;
}

// This process's element named `name`, described; with `action`, that action is done on it.
std::optional<Element> query(const QString& name, const QString& action = QString()) {
    atspi_init();
    AtspiAccessible* desktop = atspi_get_desktop(0);
    std::optional<Element> result;
    const int apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < apps && !result; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (!app)
            continue;
        // Only this process's application is searched, so an element with the same name in another
        // program is never matched.
        if (atspi_accessible_get_process_id(app, nullptr) == guint(getpid())) {
            if (AtspiAccessible* element = find(app, name)) {
                Element found;
                found.role = atspi_accessible_get_role(element, nullptr);
                found.description = text(atspi_accessible_get_description(element, nullptr));
                // For a spin box the text interface holds the value text a screen reader speaks.
                if (AtspiText* shown = atspi_accessible_get_text_iface(element)) {
                    found.shown = text(atspi_text_get_text(shown, 0, -1, nullptr));
                    g_object_unref(shown);
                }
                found.children = atspi_accessible_get_child_count(element, nullptr);
                if (AtspiAction* actions = atspi_accessible_get_action_iface(element)) {
                    const int count = atspi_action_get_n_actions(actions, nullptr);
                    for (int a = 0; a < count; ++a) {
                        found.actions << text(atspi_action_get_action_name(actions, a, nullptr));
                        // Actions match case-insensitively; the matching action is done as soon as
                        // it is found, and every name is still collected.
                        if (!action.isEmpty() && found.actions.last().compare(action, Qt::CaseInsensitive) == 0)
                            atspi_action_do_action(actions, a, nullptr);
                    }
                    g_object_unref(actions);
                }
                g_object_unref(element);
                result = found;
            }
        }
        g_object_unref(app);
    }
    g_object_unref(desktop);
    return result;
}

// The AT-SPI calls come back into this process, so they run on another
// thread while this one keeps answering.
std::optional<Element> ask(const QString& name, const QString& action = QString()) {
    std::optional<Element> answer;
    (void)QTest::qWaitFor(
        [&] {
            // The bridge that answers the query lives in this process, so the query runs on a pool
            // thread while this thread keeps processing events every 20 ms.
            QFuture<std::optional<Element>> running = QtConcurrent::run(query, name, action);
            while (!running.isFinished())
                QTest::qWait(20);
            answer = running.result();
            // The query is retried until the element appears or 15 seconds pass; a missing element
            // yields nullopt.
            return answer.has_value();
        },
        15000);
    return answer;
}

// Action names are lowered so the checks do not depend on the case the bus reports them in.
QStringList lower(QStringList names) {
    for (QString& name : names)
        name = name.toLower();
    return names;
}

TEST(VoicePickerAtspiTest, EachStopIsOneElementThatAScreenReaderCanAdjust) {
    if (qEnvironmentVariableIsEmpty("QV_DESKTOP_HARNESS"))
        GTEST_SKIP() << "run through scripts/run-tests.sh, which starts the desktop services";
    TestPageServices pages;
    VoicePicker picker(VoicePicker::Services::standard(pages.audition, pages.flagHover));
    picker.setWindowTitle(QStringLiteral("Reading voice"));
    picker.resize(470, 360);
    picker.show();
    // The picker is shown as a titled top-level window and must be exposed before its elements can
    // appear on the accessibility bus.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));

    const std::optional<Element> row = ask(QStringLiteral("Language"));
    ASSERT_TRUE(row) << "the chip row is not on the accessibility bus";
    EXPECT_EQ(row->role, ATSPI_ROLE_SPIN_BUTTON);
    EXPECT_EQ(row->shown, QStringLiteral("American, 9 voices"));
    EXPECT_EQ(row->description, QStringLiteral("Adjust to change the language of the voices below."));
    EXPECT_EQ(row->children, 0) << "the chips are hidden";
    EXPECT_TRUE(lower(row->actions).contains(QStringLiteral("increase")));
    EXPECT_FALSE(lower(row->actions).contains(QStringLiteral("press")));

    const std::optional<Element> grid = ask(QStringLiteral("American voices"));
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->role, ATSPI_ROLE_SPIN_BUTTON);
    EXPECT_EQ(grid->shown, QStringLiteral("Wren, American, warm (default), your reading voice"));
    EXPECT_EQ(grid->description,
              QStringLiteral("Adjust to move between voices. Press to hear one, press again to choose it."));
    EXPECT_EQ(grid->children, 0) << "the cards are hidden";
    EXPECT_TRUE(lower(grid->actions).contains(QStringLiteral("press")));
    EXPECT_TRUE(lower(grid->actions).contains(QStringLiteral("decrease")));

    ASSERT_TRUE(ask(QStringLiteral("Language"), QStringLiteral("increase")));
    // The action reaches the picker through the bus, so the test waits up to five seconds for the
    // language to change.
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker.language() == QStringLiteral("b"); }, 5000));
    // Asked for by its new name, so finding it shows that the grid's accessible name follows the
    // language.
    const std::optional<Element> british = ask(QStringLiteral("British voices"));
    ASSERT_TRUE(british) << "the grid's name follows the language";
    EXPECT_EQ(british->shown, QStringLiteral("Ivy, British"));
    const std::optional<Element> language = ask(QStringLiteral("Language"));
    ASSERT_TRUE(language);
    EXPECT_EQ(language->shown, QStringLiteral("British, 4 voices"));
}

} // namespace
