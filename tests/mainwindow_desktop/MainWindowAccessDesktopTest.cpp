// The real program's main window as a screen reader and the keyboard reach it
// over AT-SPI on a real X server: a choice and a sidebar row do by their
// accessible action what a click does, the arrow keys move within a group of
// choices and Tab leaves it, and every control of every page has a name that
// says what it sets. One program run. The walk over every page, as a screen
// reader reads it (role, name, state, value of each element), is kept as
// artifacts/main-window-screen-reader.txt.
#include "support/ProgramAccessTree.h" // before Qt: GLib headers use the name "signals"

#include "install/BuildValues.h"
#include "support/Artifacts.h"
#include "support/PortLock.h"
#include "support/ProgramRun.h"
#include "support/RenderCheck.h"
#include "support/TestEngine.h"
#include "support/XClient.h"
#include "support/XTestKeyboard.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QScreen>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using namespace std::chrono_literals;
using ProgramAccessTree::has;
using ProgramAccessTree::text;

constexpr int kWaitMs = 10000;
constexpr int kDeepest = 40;
// How long a press of Tab is given to move the focus before the focus counts
// as staying where it was, and how many presses a page is walked with.
constexpr int kTabStepMs = 1500;
constexpr int kMostTabs = 40;
const QString kWindowTitle = QStringLiteral("Quorvane\u2122");

bool underHarness() { return !qEnvironmentVariableIsEmpty("QV_DESKTOP_HARNESS"); }

// One element as a screen reader reads it.
struct Element {
    AtspiRole role = ATSPI_ROLE_INVALID;
    QString roleName;
    QString name;
    QString description;
    // The value as a screen reader says it: a value text where the element
    // gives one, a spin box's text, a slider's number, a field's text, a
    // combo box's item.
    QString value;
    QStringList states;
    QStringList actions;
    // What a combo box offers, by the names of its list's rows.
    QStringList items;
    int depth = 0;

    bool is(AtspiStateType state) const { return states.contains(stateName(state)); }

    static QString stateName(AtspiStateType state) {
        static const QMap<AtspiStateType, QString> names = {
            {ATSPI_STATE_CHECKED, QStringLiteral("checked")},   {ATSPI_STATE_SELECTED, QStringLiteral("selected")},
            {ATSPI_STATE_FOCUSED, QStringLiteral("focused")},   {ATSPI_STATE_FOCUSABLE, QStringLiteral("focusable")},
            {ATSPI_STATE_SENSITIVE, QStringLiteral("enabled")}, {ATSPI_STATE_EDITABLE, QStringLiteral("editable")},
        };
        return names.value(state);
    }

    QString line() const {
        QString out = QString(2 * depth, QLatin1Char(' ')) + roleName + QStringLiteral(" \"") + name + QLatin1Char('"');
        if (!states.isEmpty())
            out += QStringLiteral(" [") + states.join(QStringLiteral(", ")) + QLatin1Char(']');
        if (!value.isEmpty())
            out += QStringLiteral(" value=\"") + value + QLatin1Char('"');
        if (!description.isEmpty())
            out += QStringLiteral(" description=\"") + description + QLatin1Char('"');
        if (!actions.isEmpty())
            out += QStringLiteral(" actions=") + actions.join(QLatin1Char('/'));
        return out;
    }
};

bool isControl(AtspiRole role) {
    switch (role) {
    case ATSPI_ROLE_PUSH_BUTTON:
    case ATSPI_ROLE_TOGGLE_BUTTON:
    case ATSPI_ROLE_CHECK_BOX:
    case ATSPI_ROLE_RADIO_BUTTON:
    case ATSPI_ROLE_COMBO_BOX:
    case ATSPI_ROLE_SLIDER:
    case ATSPI_ROLE_SPIN_BUTTON:
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_PASSWORD_TEXT:
    case ATSPI_ROLE_LIST:
    case ATSPI_ROLE_LIST_ITEM:
    case ATSPI_ROLE_LINK:
        return true;
    default:
        return false;
    }
}

// The names of the rows below `list`, and the first selected one.
void readRows(AtspiAccessible* list, QStringList& rows, QString& selected) {
    const int count = atspi_accessible_get_child_count(list, nullptr);
    for (int i = 0; i < count; ++i) {
        AtspiAccessible* row = atspi_accessible_get_child_at_index(list, i, nullptr);
        if (!row)
            continue;
        rows << text(atspi_accessible_get_name(row, nullptr));
        if (selected.isEmpty() && has(row, ATSPI_STATE_SELECTED))
            selected = rows.last();
        g_object_unref(row);
    }
}

// The text `node` shows, if it has any.
QString shownText(AtspiAccessible* node) {
    AtspiText* field = atspi_accessible_get_text_iface(node);
    if (!field)
        return QString();
    const QString shown = text(atspi_text_get_text(field, 0, -1, nullptr));
    g_object_unref(field);
    return shown;
}

// The value of `node` as a screen reader (Orca) says it: the "valuetext"
// attribute first; for a spin box the text it shows, else its number; for
// other elements with a value their number; else the text a field holds.
QString spokenValue(AtspiAccessible* node, AtspiRole role) {
    if (GHashTable* attributes = atspi_accessible_get_attributes(node, nullptr)) {
        const QString valueText =
            QString::fromUtf8(static_cast<const char*>(g_hash_table_lookup(attributes, "valuetext")));
        g_hash_table_unref(attributes);
        if (!valueText.isEmpty())
            return valueText;
    }
    if (role == ATSPI_ROLE_SPIN_BUTTON)
        if (const QString shown = shownText(node); !shown.isEmpty())
            return shown;
    if (AtspiValue* value = atspi_accessible_get_value_iface(node)) {
        const double number = atspi_value_get_current_value(value, nullptr);
        g_object_unref(value);
        return QString::number(number);
    }
    if (role == ATSPI_ROLE_LABEL || role == ATSPI_ROLE_PUSH_BUTTON)
        return QString();
    return shownText(node);
}

Element read(AtspiAccessible* node, int depth) {
    Element element;
    element.depth = depth;
    element.role = atspi_accessible_get_role(node, nullptr);
    element.roleName = text(atspi_accessible_get_role_name(node, nullptr));
    element.name = text(atspi_accessible_get_name(node, nullptr));
    element.description = text(atspi_accessible_get_description(node, nullptr));
    for (AtspiStateType state : {ATSPI_STATE_CHECKED, ATSPI_STATE_SELECTED, ATSPI_STATE_FOCUSED, ATSPI_STATE_FOCUSABLE,
                                 ATSPI_STATE_SENSITIVE, ATSPI_STATE_EDITABLE})
        if (has(node, state))
            element.states << Element::stateName(state);
    element.value = spokenValue(node, element.role);
    if (element.role == ATSPI_ROLE_COMBO_BOX) {
        if (AtspiAccessible* list = atspi_accessible_get_child_at_index(node, 0, nullptr)) {
            readRows(list, element.items, element.value);
            g_object_unref(list);
        }
    }
    if (AtspiAction* actions = atspi_accessible_get_action_iface(node)) {
        const int count = atspi_action_get_n_actions(actions, nullptr);
        for (int a = 0; a < count; ++a)
            element.actions << text(atspi_action_get_action_name(actions, a, nullptr));
        g_object_unref(actions);
    }
    return element;
}

// What is wrong with `control`'s name, for a screen reader that says the
// name and then the value; empty when nothing is.
QString namingFault(const Element& control) {
    if (control.name.trimmed().isEmpty())
        return QStringLiteral("has no name");
    if (control.name != control.name.trimmed())
        return QStringLiteral("has blanks at the ends of its name");
    if (!control.value.isEmpty() && control.name == control.value)
        return QStringLiteral("is named by its value");
    if (control.role == ATSPI_ROLE_COMBO_BOX && control.items.contains(control.name))
        return QStringLiteral("is named by one of its items");
    bool number = false;
    control.name.toDouble(&number);
    if (number)
        return QStringLiteral("is named by a number");
    if (control.role == ATSPI_ROLE_PUSH_BUTTON && !control.description.isEmpty() && control.name == control.description)
        return QStringLiteral("is named by what its description says");
    return QString();
}

// The real program's elements as a screen reader reaches them, read afresh
// on every call: pages come and go under a cached tree.
class ScreenReader {
public:
    explicit ScreenReader(qint64 pid) : m_pid(pid) { atspi_init(); }

    // The showing elements of the main window, depth first.
    QList<Element> window() {
        QList<Element> elements;
        withWindow([&](AtspiAccessible* frame) { walk(frame, 0, elements); });
        return elements;
    }

    // The showing element named `name` whose role is one of `roles`.
    std::optional<Element> find(const QString& name, QList<AtspiRole> roles) {
        std::optional<Element> found;
        visit(name, roles, [&](AtspiAccessible* node) {
            found = read(node, 0);
            return true;
        });
        return found;
    }

    // Does the action named `action` (any case), or the first action when
    // none is named, of the showing element `name` with one of `roles`.
    bool act(const QString& name, QList<AtspiRole> roles, const QString& action = QString()) {
        return visit(name, roles, [&](AtspiAccessible* node) {
            AtspiAction* actions = atspi_accessible_get_action_iface(node);
            if (!actions)
                return false;
            bool done = false;
            const int count = atspi_action_get_n_actions(actions, nullptr);
            for (int a = 0; a < count && !done; ++a) {
                const QString named = text(atspi_action_get_action_name(actions, a, nullptr));
                if (action.isEmpty() || named.compare(action, Qt::CaseInsensitive) == 0)
                    done = atspi_action_do_action(actions, a, nullptr);
            }
            g_object_unref(actions);
            return done;
        });
    }

    // The middle on screen of the showing element `name` with one of `roles`.
    std::optional<QPoint> centreOf(const QString& name, QList<AtspiRole> roles) {
        std::optional<QPoint> centre;
        visit(name, roles, [&](AtspiAccessible* node) {
            centre = ProgramAccessTree::centreOnScreen(node);
            return centre.has_value();
        });
        return centre;
    }

    // Where the showing element `name` with one of `roles` lies on screen.
    std::optional<QRect> extentsOf(const QString& name, QList<AtspiRole> roles) {
        std::optional<QRect> extents;
        visit(name, roles, [&](AtspiAccessible* node) {
            extents = ProgramAccessTree::extentsOnScreen(node);
            return extents.has_value();
        });
        return extents;
    }

    // The element that has the keyboard focus. A list's current row is
    // "focused" whether or not the list is: one is only when no control is.
    std::optional<Element> focused() {
        std::optional<Element> control;
        std::optional<Element> row;
        withWindow([&](AtspiAccessible* frame) { seekFocus(frame, 0, control, row); });
        return control ? control : row;
    }

private:
    // The walk of window() that reads only the states of what it passes, so
    // that the focus is found in a moment however full the page is.
    static void seekFocus(AtspiAccessible* node, int depth, std::optional<Element>& control,
                          std::optional<Element>& row) {
        if (control || depth > kDeepest || !has(node, ATSPI_STATE_SHOWING))
            return;
        const AtspiRole role = atspi_accessible_get_role(node, nullptr);
        if (has(node, ATSPI_STATE_FOCUSED)) {
            if (role != ATSPI_ROLE_LIST_ITEM) {
                control = read(node, depth);
                return;
            }
            row = read(node, depth);
        }
        if (role == ATSPI_ROLE_COMBO_BOX)
            return;
        const int count = atspi_accessible_get_child_count(node, nullptr);
        for (int i = 0; i < count && !control; ++i) {
            AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
            if (!child)
                continue;
            seekFocus(child, depth + 1, control, row);
            g_object_unref(child);
        }
    }

    // Hands `use` the program's top-level window titled as the main window.
    void withWindow(const std::function<void(AtspiAccessible*)>& use) {
        AtspiAccessible* desktop = atspi_get_desktop(0);
        const int apps = atspi_accessible_get_child_count(desktop, nullptr);
        for (int i = 0; i < apps; ++i) {
            AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
            if (!app)
                continue;
            if (atspi_accessible_get_process_id(app, nullptr) == guint(m_pid)) {
                atspi_accessible_clear_cache(app);
                const int windows = atspi_accessible_get_child_count(app, nullptr);
                bool used = false;
                for (int w = 0; w < windows && !used; ++w) {
                    AtspiAccessible* window = atspi_accessible_get_child_at_index(app, w, nullptr);
                    if (!window)
                        continue;
                    if (text(atspi_accessible_get_name(window, nullptr)) == kWindowTitle) {
                        use(window);
                        used = true;
                    }
                    g_object_unref(window);
                }
            }
            g_object_unref(app);
        }
        g_object_unref(desktop);
    }

    static void walk(AtspiAccessible* node, int depth, QList<Element>& into) {
        if (depth > kDeepest || !has(node, ATSPI_STATE_SHOWING))
            return;
        const Element element = read(node, depth);
        into << element;
        // A combo box's list is its items, read with it.
        if (element.role == ATSPI_ROLE_COMBO_BOX)
            return;
        const int count = atspi_accessible_get_child_count(node, nullptr);
        for (int i = 0; i < count; ++i) {
            AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
            if (!child)
                continue;
            walk(child, depth + 1, into);
            g_object_unref(child);
        }
    }

    bool visit(const QString& name, const QList<AtspiRole>& roles, const std::function<bool(AtspiAccessible*)>& use) {
        return ProgramAccessTree::any(m_pid, [&](AtspiAccessible* node) {
            return roles.contains(atspi_accessible_get_role(node, nullptr))
                   && text(atspi_accessible_get_name(node, nullptr)) == name && has(node, ATSPI_STATE_SHOWING)
                   && use(node);
        });
    }

    qint64 m_pid;
};

// The value changes a screen reader hears of, from the moment it is made:
// for each, the element's name and its value as read when the news came.
class ValueNews {
public:
    ValueNews() : m_listener(atspi_event_listener_new(&ValueNews::heard, this, nullptr)) {
        atspi_event_listener_register(m_listener, kEvent, nullptr);
    }
    ~ValueNews() {
        atspi_event_listener_deregister(m_listener, kEvent, nullptr);
        g_object_unref(m_listener);
    }
    ValueNews(const ValueNews&) = delete;
    ValueNews& operator=(const ValueNews&) = delete;

    // "name: value" for each change heard, oldest first.
    QStringList lines;

private:
    static constexpr const char* kEvent = "object:property-change:accessible-value";

    static void heard(AtspiEvent* event, void* self) {
        if (event->source) {
            const Element element = read(event->source, 0);
            static_cast<ValueNews*>(self)->lines << element.name + QStringLiteral(": ") + element.value;
        }
        g_boxed_free(ATSPI_TYPE_EVENT, event);
    }

    AtspiEventListener* m_listener;
};

// The text that shows a page is on screen: its title, but where the page has
// no title line.
QString heading(const QString& page) {
    if (page == QLatin1String("Dashboard"))
        return QStringLiteral("You're on a roll. Keep the momentum going.");
    if (page == QLatin1String("Instructions"))
        return QStringLiteral("How to use Quorvane");
    return page;
}

const QList<AtspiRole> kChoice = {ATSPI_ROLE_RADIO_BUTTON, ATSPI_ROLE_CHECK_BOX, ATSPI_ROLE_TOGGLE_BUTTON,
                                  ATSPI_ROLE_PUSH_BUTTON};
const QList<AtspiRole> kRow = {ATSPI_ROLE_LIST_ITEM};

class MainWindowAccessTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!underHarness())
            GTEST_SKIP() << "run through scripts/run-tests.sh, which starts the desktop services";
        m_engine = TestEngine::folder();
        ASSERT_FALSE(m_engine.isEmpty()) << "the test engine could not be made";
        m_port.emplace(50061);
        ASSERT_TRUE(m_mouse.isOpen());
        ASSERT_TRUE(m_keyboard.isOpen());
        ASSERT_TRUE(m_started = startProgram(m_program, m_home, m_engine));
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_mouse.windowTitled(kWindowTitle).has_value(); }, 15000))
            << "the main window did not open at launch";
        m_reader.emplace(m_program.processId());
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return m_reader->find(QStringLiteral("General"), kRow).has_value(); }, kWaitMs))
            << "no sidebar on the accessibility bus";
    }

    void TearDown() override {
        if (!m_started)
            return;
        EXPECT_TRUE(m_program.state() == QProcess::NotRunning ? endedCleanly(m_program) : endProgram(m_program));
    }

    // The stored settings as the program last wrote them.
    QJsonObject stored() const {
        QFile file(m_home.file(QStringLiteral(".config/Quorvane/defaults.json")));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }

    testing::AssertionResult storedAs(const QString& key, const QJsonValue& value) {
        if (QTest::qWaitFor([&] { return stored().value(key) == value; }, kWaitMs))
            return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << key.toStdString() << " is stored as "
               << QJsonDocument(QJsonObject{{key, stored().value(key)}}).toJson().trimmed().toStdString();
    }

    // Clicks the sidebar's row `page`, as a user's pointer does, and waits
    // until it is chosen.
    testing::AssertionResult open(const QString& page) {
        const std::optional<QPoint> row = m_reader->centreOf(page, kRow);
        if (!row)
            return testing::AssertionFailure() << "no row " << page.toStdString();
        m_mouse.leftClick(*row);
        if (QTest::qWaitFor(
                [&] {
                    const std::optional<Element> chosen = m_reader->find(page, kRow);
                    return chosen && chosen->is(ATSPI_STATE_SELECTED);
                },
                kWaitMs))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "the row " << page.toStdString() << " was not chosen";
    }

    // Whether the page titled `title` is on screen: its heading shows.
    testing::AssertionResult showsPage(const QString& title) {
        if (QTest::qWaitFor([&] { return m_reader->find(title, {ATSPI_ROLE_LABEL}).has_value(); }, kWaitMs))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "the " << title.toStdString() << " page is not shown";
    }

    // Succeeds when the choices `names` are radio buttons of which only
    // `chosen` is checked.
    testing::AssertionResult onlyChosen(const QStringList& names, const QString& chosen) {
        QStringList checked;
        QStringList notRadio;
        const bool settled = QTest::qWaitFor(
            [&] {
                checked.clear();
                notRadio.clear();
                for (const QString& name : names) {
                    const std::optional<Element> choice = m_reader->find(name, kChoice);
                    if (!choice)
                        return false;
                    if (choice->is(ATSPI_STATE_CHECKED))
                        checked << name;
                    if (choice->role != ATSPI_ROLE_RADIO_BUTTON)
                        notRadio << name + QStringLiteral(" (") + choice->roleName + QLatin1Char(')');
                }
                return checked == QStringList{chosen} && notRadio.isEmpty();
            },
            kWaitMs);
        if (settled)
            return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << "checked: [" << checked.join(QStringLiteral(", ")).toStdString() << "], not radio buttons: ["
               << notRadio.join(QStringLiteral(", ")).toStdString() << "]";
    }

    // Succeeds once the focus is on `name` with `role`; else says where it is.
    testing::AssertionResult focusOn(const QString& name, AtspiRole role, int waitMs = kWaitMs) {
        std::optional<Element> focus;
        if (QTest::qWaitFor(
                [&] {
                    focus = m_reader->focused();
                    return focus && focus->name == name && focus->role == role;
                },
                waitMs))
            return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << "the focus is on " << (focus ? focus->line().trimmed().toStdString() : std::string("nothing"));
    }

    // Where the focus stops as Tab is pressed, from where it is, until it
    // comes back to the sidebar or `most` presses were made. A press that
    // leaves the focus where it was counts as a second stop on it.
    QList<Element> tabStops(int most = kMostTabs) {
        QList<Element> stops;
        std::optional<Element> at = m_reader->focused();
        for (int press = 0; press < most; ++press) {
            m_keyboard.tap("Tab");
            std::optional<Element> next;
            (void)QTest::qWaitFor(
                [&] {
                    next = m_reader->focused();
                    return next && (!at || next->line() != at->line());
                },
                kTabStepMs);
            if (!next || next->role == ATSPI_ROLE_LIST_ITEM)
                break;
            stops << *next;
            at = next;
        }
        return stops;
    }

    // Presses Tab until the focus is on `name` with one of `roles`.
    testing::AssertionResult tabTo(const QString& name, const QList<AtspiRole>& roles) {
        QStringList passed;
        for (int press = 0; press < kMostTabs; ++press) {
            m_keyboard.tap("Tab");
            std::optional<Element> focus;
            if (QTest::qWaitFor(
                    [&] {
                        focus = m_reader->focused();
                        return focus && focus->name == name && roles.contains(focus->role);
                    },
                    kTabStepMs / 3))
                return testing::AssertionSuccess();
            passed << (focus ? focus->line().trimmed() : QStringLiteral("nothing"));
        }
        return testing::AssertionFailure() << "Tab never reached " << name.toStdString() << "; it passed "
                                           << passed.join(QStringLiteral(" | ")).toStdString();
    }

    QString m_engine;
    std::optional<PortLock> m_port;
    XClient m_mouse;
    XTestKeyboard m_keyboard;
    ProgramHome m_home{R"({"onboardingDone":true,"openWindowAtLaunch":true})"};
    QProcess m_program;
    bool m_started = false;
    std::optional<ScreenReader> m_reader;
};

TEST_F(MainWindowAccessTest, ChoicesRowsAndKeysDoWhatAClickDoesAndEveryControlIsNamed) {
    // A sidebar row by its action shows its page, as a click does.
    for (const QString& page : {QStringLiteral("Modes"), QStringLiteral("Reader")}) {
        ASSERT_TRUE(m_reader->act(page, kRow)) << page.toStdString();
        EXPECT_TRUE(showsPage(page));
    }
    ASSERT_TRUE(open(QStringLiteral("Dictation")));
    EXPECT_TRUE(showsPage(QStringLiteral("Dictation")));
    // The clicked list has the focus: its keys move from page to page.
    m_keyboard.tap("Down");
    EXPECT_TRUE(showsPage(QStringLiteral("Modes")));
    m_keyboard.tap("Up");
    EXPECT_TRUE(showsPage(QStringLiteral("Dictation")));
    m_keyboard.tap("Home");
    EXPECT_TRUE(showsPage(heading(QStringLiteral("Dashboard"))));
    m_keyboard.tap("End");
    ASSERT_TRUE(showsPage(QStringLiteral("General")));

    // The Theme's tiles from the keyboard: Tab enters at the choice, the
    // arrows choose as they move and stop at the last tile, Tab leaves.
    const QStringList themes = {QStringLiteral("System"), QStringLiteral("Light"), QStringLiteral("Dark")};
    testing::AssertionResult onSystem = testing::AssertionFailure();
    for (int tabs = 0; tabs < 6 && !onSystem; ++tabs) {
        m_keyboard.tap("Tab");
        onSystem = focusOn(QStringLiteral("System"), ATSPI_ROLE_RADIO_BUTTON, 1500);
    }
    EXPECT_TRUE(onSystem) << "Tab never reached the System tile as a radio button";
    if (onSystem) {
        m_keyboard.tap("Right");
        EXPECT_TRUE(focusOn(QStringLiteral("Light"), ATSPI_ROLE_RADIO_BUTTON));
        EXPECT_TRUE(storedAs(QStringLiteral("appearance"), QStringLiteral("light")));
        m_keyboard.tap("Right");
        m_keyboard.tap("Right");
        EXPECT_TRUE(focusOn(QStringLiteral("Dark"), ATSPI_ROLE_RADIO_BUTTON))
            << "Right on the last tile left the group";
        EXPECT_TRUE(storedAs(QStringLiteral("appearance"), QStringLiteral("dark")));
        EXPECT_TRUE(onlyChosen(themes, QStringLiteral("Dark")));
        m_keyboard.tap("Tab");
        EXPECT_TRUE(focusOn(QStringLiteral("Keep Quorvane in the taskbar"), ATSPI_ROLE_CHECK_BOX));
    }

    // A tile by its action, as by a click; the chosen one stays chosen.
    ASSERT_TRUE(m_reader->act(QStringLiteral("System"), kChoice, QStringLiteral("toggle")));
    EXPECT_TRUE(storedAs(QStringLiteral("appearance"), QStringLiteral("system")));
    EXPECT_TRUE(onlyChosen(themes, QStringLiteral("System")));
    ASSERT_TRUE(m_reader->act(QStringLiteral("System"), kChoice, QStringLiteral("toggle")));
    EXPECT_TRUE(onlyChosen(themes, QStringLiteral("System")));
    const std::optional<QPoint> light = m_reader->centreOf(QStringLiteral("Light"), kChoice);
    ASSERT_TRUE(light);
    m_mouse.leftClick(*light);
    EXPECT_TRUE(storedAs(QStringLiteral("appearance"), QStringLiteral("light")));
    EXPECT_TRUE(onlyChosen(themes, QStringLiteral("Light")));

    // Each kind of choice on the other pages, by its action.
    struct Choice {
        QString page;
        QString name;
        QStringList group;
        QString key;
        QJsonValue value;
    };
    const QList<Choice> choices = {
        {QStringLiteral("Cleanup"),
         QStringLiteral("7 days"),
         {QStringLiteral("Forever"), QStringLiteral("30 days"), QStringLiteral("15 days"), QStringLiteral("7 days")},
         QStringLiteral("historyKeepDays"),
         7},
        {QStringLiteral("Cleanup"),
         QStringLiteral("Digits"),
         {QStringLiteral("Words"), QStringLiteral("Smart"), QStringLiteral("Digits")},
         QStringLiteral("numberStyle"),
         QStringLiteral("digits")},
        {QStringLiteral("Cleanup"),
         QStringLiteral("Never offer"),
         {QStringLiteral("Offer cleanup"), QStringLiteral("Never offer")},
         QStringLiteral("selectionChipEnabled"),
         false},
        {QStringLiteral("Dictation"),
         QStringLiteral("Just the waveform"),
         {QStringLiteral("Your words, live"), QStringLiteral("Just the waveform")},
         QStringLiteral("previewStyle"),
         QStringLiteral("pill")},
    };
    for (const Choice& choice : choices) {
        SCOPED_TRACE(choice.name.toStdString());
        ASSERT_TRUE(open(choice.page));
        ASSERT_TRUE(showsPage(choice.page));
        ASSERT_TRUE(m_reader->act(choice.name, kChoice, QStringLiteral("toggle")));
        EXPECT_TRUE(storedAs(choice.key, choice.value));
        EXPECT_TRUE(onlyChosen(choice.group, choice.name));
    }
    // A shade, once the page it colours is switched on.
    const QStringList shades = {QStringLiteral("Cream"), QStringLiteral("Slate"), QStringLiteral("Match the desktop")};
    ASSERT_TRUE(m_reader->act(QStringLiteral("Write on ruled paper"), {ATSPI_ROLE_CHECK_BOX}));
    EXPECT_TRUE(storedAs(QStringLiteral("paperTheme"), true));
    ASSERT_TRUE(m_reader->act(QStringLiteral("Slate"), kChoice, QStringLiteral("toggle")));
    EXPECT_TRUE(storedAs(QStringLiteral("paperShade"), QStringLiteral("slate")));
    EXPECT_TRUE(onlyChosen(shades, QStringLiteral("Slate")));

    // The Instructions page's switch shows the plain key when chosen so.
    ASSERT_TRUE(open(QStringLiteral("Instructions")));
    ASSERT_TRUE(showsPage(heading(QStringLiteral("Instructions"))));
    ASSERT_TRUE(m_reader->act(QStringLiteral("Dictation"), kChoice, QStringLiteral("toggle")));
    EXPECT_TRUE(showsPage(QStringLiteral("RIGHT SUPER \u00d72"))) << "the speaking guide did not change to its key";
    EXPECT_TRUE(onlyChosen({QStringLiteral("Dictation")}, QStringLiteral("Dictation")));

    // Every page as a screen reader reads it.
    QStringList walk;
    for (const QString& page :
         {QStringLiteral("Dashboard"), QStringLiteral("Dictation"), QStringLiteral("Modes"), QStringLiteral("Reader"),
          QStringLiteral("Translation"), QStringLiteral("Cleanup"), QStringLiteral("Dictionary"),
          QStringLiteral("Your voice"), QStringLiteral("Instructions"), QStringLiteral("General")}) {
        if (!m_reader->find(page, kRow))
            continue;
        ASSERT_TRUE(open(page));
        ASSERT_TRUE(showsPage(heading(page)));
        walk << QStringLiteral("== ") + page;
        if (page == QStringLiteral("Dictation")) {
            // The hotkey buttons are known by what they do; their keys are the description.
            for (const auto& [does, keys] :
                 {std::pair{QStringLiteral("Start / stop dictation"), QStringLiteral("Ctrl+Alt+D")},
                  std::pair{QStringLiteral("Read selection aloud"), QStringLiteral("Ctrl+Alt+R")},
                  std::pair{QStringLiteral("Paste my last dictation"), QStringLiteral("Ctrl+Alt+V")}}) {
                const std::optional<Element> button = m_reader->find(does, {ATSPI_ROLE_PUSH_BUTTON});
                EXPECT_TRUE(button && button->description == keys)
                    << "no button named " << does.toStdString() << " with the keys " << keys.toStdString();
            }
        }
        for (const Element& element : m_reader->window()) {
            walk << element.line();
            if (!isControl(element.role))
                continue;
            const QString fault = namingFault(element);
            EXPECT_TRUE(fault.isEmpty()) << page.toStdString() << ": " << element.line().trimmed().toStdString() << " "
                                         << fault.toStdString();
        }
    }
    QFile file(QDir(Artifacts::folder()).filePath(QStringLiteral("main-window-screen-reader.txt")));
    QDir().mkpath(Artifacts::folder());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(walk.join(QLatin1Char('\n')).toUtf8() + '\n');
}

const QList<AtspiRole> kAdjustable = {ATSPI_ROLE_SPIN_BUTTON, ATSPI_ROLE_SLIDER, ATSPI_ROLE_PUSH_BUTTON};

// Succeeds once a screen reader reads `value` as the value of `name` with one
// of `roles`; else says what it reads.
testing::AssertionResult reads(ScreenReader& reader, const QString& name, const QList<AtspiRole>& roles,
                               const QString& value) {
    std::optional<Element> element;
    if (QTest::qWaitFor(
            [&] {
                element = reader.find(name, roles);
                return element && element->value == value;
            },
            kWaitMs))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << (element ? element->line().trimmed().toStdString()
                                                   : "no element " + name.toStdString());
}

TEST_F(MainWindowAccessTest, TheVoicePickerSaysTheShownLanguageAndTheVoiceUnderItsCursorAsTheyMove) {
    ASSERT_TRUE(open(QStringLiteral("Reader")));
    ASSERT_TRUE(showsPage(QStringLiteral("Reader")));
    ValueNews news;
    EXPECT_TRUE(reads(*m_reader, QStringLiteral("Language"), kAdjustable, QStringLiteral("American, 9 voices")));
    EXPECT_TRUE(reads(*m_reader, QStringLiteral("American voices"), kAdjustable,
                      QStringLiteral("Wren, American, warm (default), your reading voice")));

    // The keyboard on the card grid: each arrow is heard with the voice it reaches.
    ASSERT_TRUE(tabTo(QStringLiteral("American voices"), kAdjustable));
    m_keyboard.tap("Right");
    EXPECT_TRUE(
        reads(*m_reader, QStringLiteral("American voices"), kAdjustable, QStringLiteral("Lark, American, bright")));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return news.lines.contains(QStringLiteral("American voices: Lark, American, bright")); }, kWaitMs))
        << "heard: " << news.lines.join(QStringLiteral(" | ")).toStdString();
    const std::optional<Element> focus = m_reader->focused();
    EXPECT_TRUE(focus && focus->name == QStringLiteral("American voices")) << "the arrow left the grid";
    m_keyboard.tap("Left");
    EXPECT_TRUE(reads(*m_reader, QStringLiteral("American voices"), kAdjustable,
                      QStringLiteral("Wren, American, warm (default), your reading voice")));

    // The chip row by its increase, as a screen reader adjusts it.
    ASSERT_TRUE(m_reader->act(QStringLiteral("Language"), kAdjustable, QStringLiteral("increase")));
    EXPECT_TRUE(reads(*m_reader, QStringLiteral("Language"), kAdjustable, QStringLiteral("British, 4 voices")));
    EXPECT_TRUE(reads(*m_reader, QStringLiteral("British voices"), kAdjustable, QStringLiteral("Ivy, British")));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return news.lines.contains(QStringLiteral("Language: British, 4 voices")); }, kWaitMs))
        << "heard: " << news.lines.join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(m_reader->act(QStringLiteral("Language"), kAdjustable, QStringLiteral("decrease")));
    EXPECT_TRUE(reads(*m_reader, QStringLiteral("Language"), kAdjustable, QStringLiteral("American, 9 voices")));
}

TEST_F(MainWindowAccessTest, TheReaderPagesPlayButtonIsNamedByItsWordsAndTabEntersTheReadModeAtItsChoice) {
    ASSERT_TRUE(open(QStringLiteral("Reader")));
    ASSERT_TRUE(showsPage(QStringLiteral("Reader")));
    // With both dictionary fields empty the play button has no word to add.
    EXPECT_TRUE(m_reader->find(QStringLiteral("Hear"), {ATSPI_ROLE_PUSH_BUTTON}))
        << "no button named Hear on the Reader page";

    const QStringList modes = {QStringLiteral("Just read it"), QStringLiteral("Follow along in a window")};
    // The choice made by a screen reader's action, then the page shown afresh.
    ASSERT_TRUE(m_reader->act(QStringLiteral("Follow along in a window"), kChoice, QStringLiteral("toggle")));
    EXPECT_TRUE(storedAs(QStringLiteral("readAlongWindow"), true));
    ASSERT_TRUE(open(QStringLiteral("Dictation")));
    ASSERT_TRUE(open(QStringLiteral("Reader")));
    ASSERT_TRUE(showsPage(QStringLiteral("Reader")));
    EXPECT_TRUE(onlyChosen(modes, QStringLiteral("Follow along in a window")));
    auto firstChoice = [](const QList<Element>& stops) {
        for (const Element& stop : stops)
            if (stop.role == ATSPI_ROLE_RADIO_BUTTON)
                return stop.name;
        return QStringLiteral("no choice");
    };
    EXPECT_EQ(firstChoice(tabStops()).toStdString(), "Follow along in a window");

    // The other choice by its action on the page as it stands.
    ASSERT_TRUE(m_reader->act(QStringLiteral("Just read it"), kChoice, QStringLiteral("toggle")));
    EXPECT_TRUE(storedAs(QStringLiteral("readAlongWindow"), false));
    ASSERT_TRUE(open(QStringLiteral("Reader")));
    EXPECT_EQ(firstChoice(tabStops()).toStdString(), "Just read it");
}

// The contrast, by WCAG 2, of the edge of the unchecked check box that lies
// in `box` on `screen` against the page just left of it; the box with the
// card around it is kept as `name`, twice its size.
double edgeContrast(const QImage& screen, const QRect& box, const QString& name) {
    constexpr int kBeside = 4;
    constexpr int kReach = 24;
    constexpr int kAround = 16;
    constexpr int kZoom = 2;
    const QRect shown = box.adjusted(-kAround, -kAround, kAround, kAround);
    Artifacts::save(screen.copy(shown).scaled(shown.size() * kZoom), name);
    return RenderCheck::edgeContrast(screen, QPoint(box.left() - kBeside, box.center().y()), kReach);
}

TEST_F(MainWindowAccessTest, TheGeneralPageStopsOnceOnEachControlAndItsCheckBoxesShowTheirEdgeInBothLooks) {
    ASSERT_TRUE(open(QStringLiteral("General")));
    ASSERT_TRUE(showsPage(QStringLiteral("General")));
    const QString site = BuildValues::site().host();
    const QList<Element> stops = tabStops();
    QStringList walked;
    bool reachedSite = false;
    for (qsizetype i = 0; i < stops.size(); ++i) {
        walked << stops[i].line().trimmed();
        reachedSite = reachedSite || stops[i].name == site;
        if (i > 0) {
            EXPECT_NE(stops[i].line().toStdString(), stops[i - 1].line().toStdString()) << "Tab stopped twice";
        }
    }
    EXPECT_TRUE(reachedSite) << "Tab never reached the link to " << site.toStdString() << ": "
                             << walked.join(QStringLiteral(" | ")).toStdString();

    // An unchecked check box of the page, in each look.
    std::optional<Element> box;
    for (const Element& element : m_reader->window())
        if (!box && element.role == ATSPI_ROLE_CHECK_BOX && !element.is(ATSPI_STATE_CHECKED)
            && !element.is(ATSPI_STATE_FOCUSED))
            box = element;
    ASSERT_TRUE(box) << "no unchecked check box on the General page";
    for (const QString& look : {QStringLiteral("Dark"), QStringLiteral("Light")}) {
        SCOPED_TRACE(look.toStdString());
        ASSERT_TRUE(m_reader->act(look, kChoice, QStringLiteral("toggle")));
        ASSERT_TRUE(storedAs(QStringLiteral("appearance"), look.toLower()));
        QTest::qWait(500);
        const std::optional<QRect> extents = m_reader->extentsOf(box->name, {ATSPI_ROLE_CHECK_BOX});
        ASSERT_TRUE(extents);
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const double contrast = edgeContrast(screen, *extents, QStringLiteral("check-box-%1.png").arg(look.toLower()));
        EXPECT_GE(contrast, 3.0) << "the edge of " << box->name.toStdString() << " against its page";
    }
}

} // namespace
