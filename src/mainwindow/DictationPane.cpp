/*
 * Builds the Dictation settings page as a column of sections, each added in order through
 * SettingsForm and closed by finish(). Every control takes its starting value from Defaults and
 * writes changes back through store, which skips values that did not change and calls the rebind
 * callback for binding keys. Two toggles drive visibility: the paper toggle shows or hides the
 * shade row and its help, and the double-tap toggle shows or hides the two tap pickers. Initial
 * values are set under QSignalBlocker so that loading the page emits no change signals.
 */
#include "mainwindow/DictationPane.h"

#include "dictation/VariantGlassBackground.h"
#include "hotkeys/HotkeyManager.h"
#include "hotkeys/HotkeyRecorderField.h"
#include "hotkeys/ModifierTapMonitor.h"
#include "mainwindow/LiveControls.h"
#include "mainwindow/LiveSettingsControl.h"
#include "platform/Wording.h"
#include "state/AppActions.h"
#include "support/Defaults.h"
#include "support/DictationSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

#include <cmath>

using namespace DictationSettings;

// Turns a stored modifier name into the label a picker shows, passed through Wording::of. A name
// missing from the table comes back unchanged, so an unknown stored value still shows as its raw
// text.
QString DictationPane::tapLabel(const QString& raw) {
    static const QList<QPair<QString, QString>> labels = {
        {QStringLiteral("rightCommand"), QStringLiteral("Right Command \u2318")},
        {QStringLiteral("rightOption"), QStringLiteral("Right Option \u2325")},
        {QStringLiteral("leftCommand"), QStringLiteral("Left Command \u2318")},
        {QStringLiteral("leftOption"), QStringLiteral("Left Option \u2325")},
        {QStringLiteral("leftControl"), QStringLiteral("Control \u2303")},
    };
    for (const auto& [value, label] : labels)
        if (value == raw)
            return Wording::of(label);
    return raw;
}

// Uses the shared Defaults, and the shared translation gate decides whether the translation taps
// are kept out of the tap pickers. The pane is made without a parent, so the caller must place or
// delete it.
DictationPane* DictationPane::standard(HotkeyManager& hotkeys, std::function<void()> rebind) {
    return new DictationPane(Defaults::shared(), hotkeys, std::move(rebind), AppActions::shared().translationGate());
}

DictationPane::DictationPane(Defaults& defaults, HotkeyManager& grabs, std::function<void()> rebind,
                             bool translationTaps, QWidget* parent)
    : SettingsForm(tr("Dictation"), parent), m_defaults(defaults), m_grabs(grabs), m_rebind(std::move(rebind)),
      m_translationTaps(translationTaps) {
    // 1. While you speak
    SettingsSection* speaking = addSection(tr("While you speak"));
    m_cardStyle = speaking->add(LiveControls::cardStyle(m_defaults));

    // 2. Paper
    SettingsSection* paper = addSection(tr("Paper"));
    m_paper = toggle(paper, tr("Write on ruled paper"), kPaperTheme);
    paper->addHelp(Wording::of(tr("The card you dictate onto, and your recent dictations, become the same ruled page "
                                  "the iPhone writes on. Paper is opaque, so the glass effects are switched off while "
                                  "it is on.")));
    m_shades = new ShadeChoice;
    // Only writes the shade; which shade is selected on screen is set by showShade at the end of
    // the constructor.
    connect(m_shades, &SegmentedChoice::chosen, this, [this](const QString& shade) { store(kPaperShade, shade); });
    m_shadeRow = paper->addLabelled(tr("Shade"), m_shades);
    m_shadeHelp = paper->addHelp(
        tr("The card floats over whatever you are working in, and a cream page over a dark editor at night is bright "
           "enough to hurt. Slate is the same page on a darker sheet, with the same ember margin rule."));
    // Each toggle reruns showShade, which also reselects the stored shade along with showing or
    // hiding its row.
    connect(m_paper, &QCheckBox::toggled, this, &DictationPane::showShade);

    // 3. Card letters
    m_cardLetters = addSection(tr("Card letters"))->add(LiveControls::cardLetters(m_defaults));

    // 4. Pressing Return early
    SettingsSection* early = addSection(tr("Pressing Return early"));
    toggle(early, tr("Let Return send, even if you press it before the words appear"), kHoldEarlyReturn);
    early->addHelp(tr(
        "Quorvane cleans up what you said before it types it, which takes a moment. A Return pressed the instant you "
        "stop speaking therefore arrives at an empty field and sends nothing. On, Quorvane holds that keypress and "
        "repeats it once your words have landed, so dictating a reply and hitting Return straight away works. Off, "
        "Return behaves exactly as it always has and you wait for the words first."));

    // 5. After each dictation
    SettingsSection* after = addSection(tr("After each dictation"));
    toggle(after, tr("Show what was transcribed"), kShowResultCard);
    after->addHelp(Wording::of(
        tr("Off, the card gets out of the way as soon as your words have landed in the document. On, it stays for a "
           "moment showing what was typed. Useful with more than one screen: when your words land in a window you are "
           "not looking at, the card shows what was typed, and Command-V pastes it where you meant.")));
    toggle(after, tr("Keep each dictation on the clipboard"), kKeepOnClipboard);
    after->addHelp(Wording::of(tr(
        "On, Command-V pastes what you just said anywhere, which helps when your words land in the wrong place. Turn "
        "it off for sensitive work: your clipboard goes back to what it held before, clipboard history apps are told "
        "not to record it, and it is never sent to your other devices. Paste last dictation still works either way.")));

    // 6. How long the card stays
    SettingsSection* stays = addSection(tr("How long the card stays"));
    m_seconds = new QSlider(Qt::Horizontal);
    m_seconds->setRange(kSecondsMinimum, kSecondsMaximum);
    m_seconds->setSingleStep(1);
    m_seconds->setPageStep(1);
    m_seconds->setMinimumWidth(220);
    // Named by what it sets; the line beside it, which reads the value, is
    // its description.
    m_seconds->setAccessibleName(tr("How long the card stays"));
    {
        const QSignalBlocker quiet(m_seconds);
        // Whole seconds only, truncated toward zero: a stored 4.7 shows as 4.
        m_seconds->setValue(int(std::trunc(read(m_defaults, kResultCardSeconds).toDouble())));
    }
    m_secondsLabel = new QLabel;
    auto* secondsRow = new QWidget;
    auto* secondsLine = new QHBoxLayout(secondsRow);
    secondsLine->setContentsMargins(0, 0, 0, 0);
    secondsLine->addWidget(m_secondsLabel);
    secondsLine->addStretch(1);
    secondsLine->addWidget(m_seconds);
    stays->add(secondsRow);
    // The label is rebuilt from Defaults rather than from `seconds`, so it shows what store left
    // there.
    connect(m_seconds, &QSlider::valueChanged, this, [this](int seconds) {
        store(kResultCardSeconds, double(seconds));
        updateSecondsLabel();
    });
    updateSecondsLabel();
    stays->addHelp(tr("Short dictations clear sooner; this is the limit for long ones. Pressing Return, Tab, or Escape "
                      "in the app you dictated into dismisses it early, and typing elsewhere leaves it alone."));

    // 7. Hotkeys
    SettingsSection* hotkeys = addSection(tr("Hotkeys"));
    // Each tuple is the field's label, the Defaults key for its key code and the key for its
    // modifiers.
    const QList<std::tuple<QString, QString, QString>> shortcuts = {
        {tr("Start / stop dictation"), kDictationKey, kDictationMods},
        {tr("Read selection aloud"), kReaderKey, kReaderMods},
        {tr("Paste my last dictation"), kPasteLastKey, kPasteLastMods},
    };
    for (const auto& [label, keyKey, modsKey] : shortcuts) {
        auto* field = new HotkeyRecorderField(label, int(read(m_defaults, keyKey).toLongLong()),
                                              int(read(m_defaults, modsKey).toLongLong()), &m_grabs);
        // Plain copies of the key names, so the lambda captures them by value and they outlive
        // this loop pass.
        const QString code = keyKey;
        const QString mods = modsKey;
        // Key code and modifiers are stored one after the other, and each store can call the
        // rebind callback on its own when its key is a binding key.
        connect(field, &HotkeyRecorderField::edited, this, [this, code, mods](int keyCode, int modifiers) {
            store(code, keyCode);
            store(mods, modifiers);
        });
        hotkeys->add(field);
        m_fields.append(field);
    }
    hotkeys->addHelp(tr(
        "Dictation types into whatever holds the cursor, so if focus moves while you are speaking the words can land "
        "somewhere you did not mean. Nothing is lost, it is always in your history. Click the field you meant and "
        "press this to put the last one there."));
    hotkeys->addHelp(Wording::of(
        tr("Click a field and press any keys. Combos like \u2303\u2325D work on every Mac. Plain function keys (F1 to "
           "F12) "
           "only work if you have turned on \u201CUse F1, F2, etc. as standard function keys\u201D in System Settings, "
           "otherwise macOS keeps them for volume and brightness.")));

    // 8. Double-tap to trigger
    SettingsSection* taps = addSection(tr("Double-tap to trigger"));
    // The checkbox is kept so the constructor can tie the tap pickers' visibility to it.
    m_taps = toggle(taps, tr("Start with a double-tap of a modifier key"), kDoubleTapEnabled);
    m_tapRows = new QWidget;
    auto* tapForm = new QFormLayout(m_tapRows);
    tapForm->setContentsMargins(0, 0, 0, 0);
    m_dictationTap = new QComboBox(m_tapRows);
    m_readerTap = new QComboBox(m_tapRows);
    tapForm->addRow(tr("Dictation"), m_dictationTap);
    tapForm->addRow(tr("Reader"), m_readerTap);
    m_dictationTap->setAccessibleName(tr("Dictation"));
    m_readerTap->setAccessibleName(tr("Reader"));
    taps->add(m_tapRows);
    fillTapPicker(m_dictationTap, kDoubleTapDictationKey);
    fillTapPicker(m_readerTap, kDoubleTapReaderKey);
    // Starts in line with the stored toggle; the connect below keeps it in line afterwards.
    m_tapRows->setVisible(m_taps->isChecked());
    connect(m_taps, &QCheckBox::toggled, m_tapRows, &QWidget::setVisible);
    taps->addHelp(
        tr("Tap the chosen key twice to start, then once to stop. Starting takes two taps so it cannot happen by "
           "accident; stopping takes one because you want it immediately. A double-tap still stops it too. Right-side "
           "keys are safest since they rarely clash with shortcuts, and this works alongside your hotkeys above."));

    // 9. While dictating
    SettingsSection* dictating = addSection(tr("While dictating"));
    toggle(dictating, tr("Pause other audio"), kPauseAudio);
    dictating->addHelp(tr("Music or video sound dips to silent while the mic is live and comes right back after."));

    // 10. Card material
    SettingsSection* material = addSection(tr("Card material"));
    m_glass = new QSpinBox;
    m_glass->setRange(kGlassMinimum, kGlassMaximum);
    m_glass->setPrefix(tr("Glass style: "));
    m_glass->setAccessibleName(tr("Card material"));
    {
        const QSignalBlocker quiet(m_glass);
        // A stored variant outside the spin box range shows at the nearest bound. Defaults is not
        // rewritten until the user changes the value.
        m_glass->setValue(
            int(std::clamp<qint64>(read(m_defaults, kGlassVariant).toLongLong(), kGlassMinimum, kGlassMaximum)));
    }
    connect(m_glass, &QSpinBox::valueChanged, this, [this](int variant) { store(kGlassVariant, variant); });
    material->add(m_glass);
    material->addHelp(tr("The material of the floating card. 11 is the Quorvane default."));
    // The stored style stays as it is for a desktop that draws the material.
    m_glass->setEnabled(VariantGlassBackground::available());
    if (!VariantGlassBackground::available())
        material->addHelp(tr("This desktop has no glass material, so the card keeps its own look and the style "
                             "changes nothing here."));

    // showShade runs after finish so the shade selection and the shade row's visibility match the
    // stored paper setting from the start.
    finish();
    showShade();
}

// Writes only when the value differs from what Defaults holds, so rewriting the same value neither
// writes nor rebinds. The rebind callback runs only for keys that isBindingKey accepts, and only
// when one was given.
void DictationPane::store(const QString& key, const QVariant& value) {
    if (!differs(m_defaults, key, value))
        return;
    m_defaults.set(key, value);
    if (isBindingKey(key) && m_rebind)
        m_rebind();
}

// The box starts from the stored bool, and each later toggle stores the new state under `key`.
QCheckBox* DictationPane::toggle(SettingsSection* section, const QString& text, const QString& key) {
    QCheckBox* box = section->addToggle(text, read(m_defaults, key).toBool());
    connect(box, &QCheckBox::toggled, this, [this, key](bool on) { store(key, on); });
    return box;
}

// Fills a tap picker with the offerable modifier keys. When translation taps are on, keys held by
// the two translation taps are left out, except the one this picker already holds, so its current
// choice stays listed. Example: translation on Right Option, this picker on Right Command: Right
// Option is dropped and Right Command stays.
void DictationPane::fillTapPicker(QComboBox* picker, const QString& key) {
    const QString current = read(m_defaults, key).toString();
    QStringList taken;
    if (m_translationTaps)
        taken = {readText(m_defaults, kTranslateTapKey), readText(m_defaults, kTranslateReadTapKey)};
    // Keeps adding items and setting the index from emitting signals while the picker is filled.
    const QSignalBlocker quiet(picker);
    for (ModifierTapMonitor::Key tap : ModifierTapMonitor::offerable()) {
        const QString raw = ModifierTapMonitor::toString(tap);
        if (taken.contains(raw) && raw != current)
            continue;
        picker->addItem(tapLabel(raw), raw);
    }
    // If the stored key is not among the items, findData gives -1 and the picker shows no
    // selection.
    picker->setCurrentIndex(picker->findData(current));
    connect(picker, &QComboBox::currentIndexChanged, this, [this, picker, key](int index) {
        // A negative index, as when the picker has no selection, stores nothing.
        if (index >= 0)
            store(key, picker->itemData(index).toString());
    });
}

// Reselects the stored shade and shows its row and help only while paper is on.
void DictationPane::showShade() {
    m_shades->select(readText(m_defaults, kPaperShade));
    const bool on = m_paper->isChecked();
    m_shadeRow->setVisible(on);
    m_shadeHelp->setVisible(on);
}

void DictationPane::updateSecondsLabel() {
    // Reads the stored seconds, truncated as the slider does: 8 gives "Up to 8s after you finish".
    // The slider's accessible description repeats this text, since its name says only what it
    // sets.
    const int whole = int(std::trunc(read(m_defaults, kResultCardSeconds).toDouble()));
    m_secondsLabel->setText(tr("Up to ") + QString::number(whole) + tr("s after you finish"));
    m_seconds->setAccessibleDescription(m_secondsLabel->text());
}
