/*
 * Shows a stored key code and modifier mask as symbols on a button and, after a click, records the
 * next non-modifier key press anywhere in the application. startRecording suspends the hotkey
 * manager's grabs and installs an application-wide event filter. eventFilter turns the press's
 * native scan code into a stored code through the platform's Hotkeys, maps Qt's modifiers into the
 * stored mask, ends recording and emits edited. stopRecording undoes both steps and runs on a
 * second click, on hide and in the destructor, so neither the filter nor suspended grabs outlive
 * the recording. refresh rebuilds the button from this state after every change.
 */
#include "hotkeys/HotkeyRecorderField.h"

#include "hotkeys/HotkeyManager.h"
#include "looks/TextColours.h"
#include "platform/Hotkeys.h"
#include "platform/Platform.h"
#include "platform/Wording.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace {

// Fixed names checked before anything else, so a code listed here never reaches the layout lookup
// or the US table.
struct NamedKey {
    int code;
    const char* name;
};

constexpr NamedKey kNamedKeys[] = {
    {122, "F1"},  {120, "F2"},    {99, "F3"},   {118, "F4"},     {96, "F5"},      {97, "F6"},      {98, "F7"},
    {100, "F8"},  {101, "F9"},    {109, "F10"}, {103, "F11"},    {111, "F12"},    {105, "F13"},    {107, "F14"},
    {113, "F15"}, {106, "F16"},   {64, "F17"},  {79, "F18"},     {80, "F19"},     {49, "Space"},   {36, "Return"},
    {48, "Tab"},  {51, "Delete"}, {53, "Esc"},  {123, "\u2190"}, {124, "\u2192"}, {125, "\u2193"}, {126, "\u2191"},
};

// What a US keyboard prints at the stored codes 0x00 to 0x32, for when the
// current layout can't say; a blank is a key named above or none at all.
constexpr char kUsLayout[] = "ASDFHGZXCV BQWERYT123465=97-80]OU[IP LJ'K;\\,/NM.  `";
// keyName indexes this string directly by code, so it must keep exactly one character per code
// from 0x00 to 0x32.
static_assert(sizeof kUsLayout - 1 == 0x33);

// Stored modifier bits, distinct from Qt's flags; describe reads them and modifierMask writes
// them, so both must use these same values.
constexpr int kCommand = 0x100;
constexpr int kShift = 0x200;
constexpr int kOption = 0x800;
constexpr int kControl = 0x1000;

// Keys that only modify others; while recording, a press of one is let through so the field keeps
// waiting for the key it accompanies.
bool isModifierOnly(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
        return true;
    default:
        return false;
    }
}

} // namespace

HotkeyRecorderField::HotkeyRecorderField(const QString& label, int keyCode, int modifiers, HotkeyManager* grabs,
                                         QWidget* parent)
    : QWidget(parent), m_label(new QLabel(label, this)), m_button(new QPushButton(this)), m_keyCode(keyCode),
      m_modifiers(modifiers), m_grabs(grabs) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_label);
    row->addStretch();
    row->addWidget(m_button);
    m_button->setMinimumWidth(110);
    // Named by what the shortcut does; the keys it holds are its description.
    m_button->setAccessibleName(label);
    connect(m_button, &QPushButton::clicked, this, &HotkeyRecorderField::clicked);
    refresh();
}

HotkeyRecorderField::~HotkeyRecorderField() { stopRecording(); }

QString HotkeyRecorderField::describe(int keyCode, int modifiers) {
    QString text;
    // Symbols are appended as Control, Option, Shift, Command whatever the bit values;
    // kCommand|kControl with a code whose name is D gives "⌃⌘D".
    if (modifiers & kControl)
        text += QStringLiteral("\u2303");
    if (modifiers & kOption)
        text += QStringLiteral("\u2325");
    if (modifiers & kShift)
        text += QStringLiteral("\u21e7");
    if (modifiers & kCommand)
        text += QStringLiteral("\u2318");
    return text + keyName(keyCode);
}

QString HotkeyRecorderField::keyName(int code) {
    for (const NamedKey& key : kNamedKeys)
        if (key.code == code)
            return QString::fromUtf8(key.name);
    // Only codes that fit in 16 bits go to the layout; its answer is cut to four UTF-16 units and
    // upper-cased, and an empty answer falls through to the US table.
    if (code >= 0 && code <= 0xFFFF) {
        if (Hotkeys* keys = Platform::current().hotkeys) {
            const QString printed = keys->layoutText(quint32(code)).left(4);
            if (!printed.isEmpty())
                return printed.toUpper();
        }
    }
    // A blank entry or a code past the table ends as "Key " and the number, e.g. code 200 gives
    // "Key 200".
    if (code >= 0 && code < int(sizeof kUsLayout) - 1 && kUsLayout[code] != ' ')
        return QString(QLatin1Char(kUsLayout[code]));
    return QStringLiteral("Key ") + QString::number(code);
}

int HotkeyRecorderField::modifierMask(Qt::KeyboardModifiers modifiers) {
    int mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= kShift;
    if (modifiers & Qt::ControlModifier)
        mask |= kControl;
    if (modifiers & Qt::AltModifier)
        mask |= kOption;
    if (modifiers & Qt::MetaModifier)
        mask |= kCommand;
    return mask;
}

void HotkeyRecorderField::clicked() {
    if (m_recording)
        stopRecording();
    else
        startRecording();
}

void HotkeyRecorderField::startRecording() {
    m_recording = true;
    if (m_grabs)
        m_grabs->suspend();
    // m_monitorInstalled records whether the filter really went in, so stopRecording removes only
    // a filter it installed.
    if (qApp) {
        qApp->installEventFilter(this);
        m_monitorInstalled = true;
    }
    refresh();
}

void HotkeyRecorderField::stopRecording() {
    // Grabs are resumed only if recording was on, so the unconditional calls from the destructor
    // and hideEvent do not resume grabs that were never suspended.
    if (m_recording && m_grabs)
        m_grabs->resume();
    m_recording = false;
    if (m_monitorInstalled && qApp)
        qApp->removeEventFilter(this);
    m_monitorInstalled = false;
    refresh();
}

bool HotkeyRecorderField::eventFilter(QObject* watched, QEvent* event) {
    if (!m_recording || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Returning false lets the modifier press reach its target while recording continues.
    if (isModifierOnly(key->key()))
        return false;
    Hotkeys* keys = Platform::current().hotkeys;
    const std::optional<quint32> code = keys ? keys->keyCodeForNative(key->nativeScanCode()) : std::nullopt;
    // A scan code the platform cannot translate, or a platform without Hotkeys, leaves recording
    // on and the press unconsumed.
    if (!code)
        return false;
    m_keyCode = int(*code);
    m_modifiers = modifierMask(key->modifiers());
    // Recording stops before the signal, so listeners handling edited find the field idle and the
    // grabs resumed.
    stopRecording();
    emit edited(m_keyCode, m_modifiers);
    return true;
}

void HotkeyRecorderField::hideEvent(QHideEvent* event) {
    if (m_recording)
        stopRecording();
    QWidget::hideEvent(event);
}

void HotkeyRecorderField::refresh() {
    // While recording the button shows a prompt in the palette's orange; leaving it clears the
    // style sheet and shows the combination through Wording::of.
    m_button->setText(m_recording ? QStringLiteral("Press keys...") : Wording::of(describe(m_keyCode, m_modifiers)));
    m_button->setAccessibleDescription(m_button->text());
    m_button->setStyleSheet(
        m_recording ? QStringLiteral("QPushButton { color: %1; }").arg(TextColours::orange(m_button->palette()).name())
                    : QString());
}
