/*
 * Builds the Reader settings page: the voice picker, the reading dictionary, the choice between
 * reading with nothing on screen and a follow-along window with its page shade, and the
 * hover-to-read toggle. Each control writes its setting to Defaults as soon as it changes. The
 * pane then shows only the help and controls that belong to the current choice. Services::standard
 * binds the pane to objects shared across the program, and the constructor reaches them only
 * through Services. An empty voicePicker, startHover, stopHover or openDwellSettings drops or
 * disables what needs it. defaults and readings are used without a check, so both must be set.
 */
#include "mainwindow/ReaderPane.h"

#include "looks/ChoiceGroup.h"
#include "mainwindow/PageServices.h"
#include "mainwindow/ReadAloudSection.h"
#include "platform/Wording.h"
#include "reader/HoverReader.h"
#include "reader/ReadAloudStore.h"
#include "reader/ReaderController.h"
#include "reader/VoicePicker.h"
#include "state/AppActions.h"
#include "support/Defaults.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// The lambdas capture references to members of program, so program must live as long as the
// services made here. speak discards the result of reader.speak. voicePicker makes a new
// VoicePicker on each call. openDwellSettings is copied from AppActions as it stands at this
// moment.
ReaderPane::Services ReaderPane::Services::standard(const PageServices& program) {
    Services services;
    services.defaults = &Defaults::shared();
    services.readings = &program.readings;
    services.speak = [&reader = program.reader](const QString& text) {
        (void)reader.speak(text, std::nullopt, 1.0, 1.0);
    };
    services.startHover = [&hover = program.hover] { hover.start(); };
    services.stopHover = [&hover = program.hover] { hover.stop(); };
    services.voicePicker = [&audition = program.audition, &flagHover = program.flagHover] {
        return new VoicePicker(VoicePicker::Services::standard(audition, flagHover));
    };
    services.openDwellSettings = AppActions::shared().openDwellSettings;
    return services;
}

ReaderPane::ReaderPane(Services services, QWidget* parent)
    : SettingsForm(tr("Reader"), parent), m_services(std::move(services)) {
    Defaults& defaults = *m_services.defaults;

    SettingsSection* voice = addSection(tr("Reading voice"));
    // Without a voicePicker the voice section holds only its help.
    if (m_services.voicePicker)
        voice->add(m_services.voicePicker());
    voice->addHelp(tr(
        "Click a voice to hear it; click it again to keep it. Your choice is the default. If the text you select is in "
        "another language Quorvane ships a voice for, it switches for that reading and comes straight back. Picking a "
        "British voice keeps it for English."));

    SettingsSection* dictionary = addSection(tr("Reader dictionary"));
    // The dictionary uses the readings store and the same speak function as the rest of the pane,
    // so play buttons there sound like the reader.
    m_readAloud = dictionary->add(new ReadAloudSection(*m_services.readings, m_services.speak));

    SettingsSection* when = addSection(tr("When it reads to you"));
    m_justRead = when->add(new QRadioButton(tr("Just read it")));
    m_followAlong = when->add(new QRadioButton(tr("Follow along in a window")));
    // A QButtonGroup is exclusive by default, so checking one radio button unchecks the other.
    auto* choice = new QButtonGroup(this);
    choice->addButton(m_justRead);
    choice->addButton(m_followAlong);
    (defaults.boolOr(kReadAlongWindow, false) ? m_followAlong : m_justRead)->setChecked(true);
    // Tab enters at the choice and the arrows keep to the two, as in every
    // other group of choices.
    auto* keys = new ChoiceGroup(this);
    keys->add(m_justRead);
    keys->add(m_followAlong);
    // toggled fires both when the button is checked and when it is unchecked, so choosing "Just
    // read it" stores false through this one connection.
    connect(m_followAlong, &QRadioButton::toggled, this, [this](bool on) {
        m_services.defaults->set(kReadAlongWindow, on);
        showReadAlong();
    });
    m_quietHelp = when->addHelp(tr("Select, press the key, and it speaks with nothing on screen."));
    // Each shade the user picks is stored under kReaderShade.
    m_shades = new ShadeChoice;
    connect(m_shades, &SegmentedChoice::chosen, this,
            [this](const QString& shade) { m_services.defaults->set(kReaderShade, shade); });
    // The labelled row is kept so showReadAlong can hide the label and the shade control together.
    m_shadeRow = when->addLabelled(tr("Page"), m_shades);
    // The window help lines are collected so they show and hide as one group.
    m_windowHelp.append(when->addHelp(tr(
        "Opens a page with the words in front of you and lifts each one as it is spoken, so your eyes and ears follow "
        "the same line. Click any word to hear the passage again from there. For reading with dyslexia or ADHD, for "
        "resting your eyes, and for getting through a long document without losing your place. Worth choosing for "
        "anything long even if none of that applies to you: it works in every app, and clicking back to a sentence "
        "you missed beats hunting for it.")));
    m_windowHelp.append(when->addHelp(
        tr("Following along works in every language Quorvane ships a voice for: English, Spanish, French, Italian and "
           "Brazilian Portuguese. The reader itself speaks every language it has a voice for.")));

    SettingsSection* hover = addSection(tr("Hover to read"));
    // The toggle starts from the stored kHoverReadEnabled, and off when nothing is stored.
    m_hover = hover->addToggle(tr("Click a paragraph to hear it read"), defaults.boolOr(kHoverReadEnabled, false));
    m_dwell = hover->add(new QPushButton(tr("Set up clicking without a click\u2026")));
    // With no openDwellSettings action the button is disabled, so the click handler is never
    // reached with an empty function.
    m_dwell->setEnabled(bool(m_services.openDwellSettings));
    connect(m_dwell, &QPushButton::clicked, this, [this] { m_services.openDwellSettings(); });
    m_dwellHelp = hover->addHelp(Wording::of(
        tr("If pointing is easy but clicking is not, macOS can click by resting the pointer on something. It is called "
           "Dwell Control, it works in every app, and Quorvane does not need to know it is on.")));
    hover->addHelp(Wording::of(tr(
        "Point at a paragraph anywhere on your Mac and it lights up. Click it and Quorvane reads it aloud, with no "
        "selecting and nothing small to aim at. Links, buttons, and dragging to select all behave normally. Selecting "
        "a piece and pressing the reader key still works too. Best in native apps and Safari; weaker in some Electron "
        "apps.")));
    // The value is stored before hoverSwitched runs, because hoverSwitched reads the stored value
    // back.
    connect(m_hover, &QCheckBox::toggled, this, [this](bool on) {
        m_services.defaults->set(kHoverReadEnabled, on);
        hoverSwitched();
    });
    finish();
    // Sets the starting visibility. The dwell button and its help show only while hover reading is
    // on.
    showReadAlong();
    m_dwell->setVisible(m_hover->isChecked());
    m_dwellHelp->setVisible(m_hover->isChecked());
}

// The quiet help shows only for "Just read it", and the shade row and window help only for the
// follow-along window. The stored shade is selected again each time, or "automatic" when none is
// stored, so the shade control always matches Defaults.
void ReaderPane::showReadAlong() {
    const bool window = m_followAlong->isChecked();
    m_quietHelp->setVisible(!window);
    m_shadeRow->setVisible(window);
    for (QLabel* help : std::as_const(m_windowHelp))
        help->setVisible(window);
    m_shades->select(m_services.defaults->stringOr(kReaderShade, QStringLiteral("automatic")));
}

void ReaderPane::hoverSwitched() {
    // The stored value decides, as the launch sequence reads it.
    const bool on = m_services.defaults->boolOr(kHoverReadEnabled, false);
    // Hover reading starts or stops to match the stored value. When the matching service is empty
    // nothing happens, but the dwell controls still follow the value.
    if (on && m_services.startHover)
        m_services.startHover();
    else if (!on && m_services.stopHover)
        m_services.stopHover();
    m_dwell->setVisible(on);
    m_dwellHelp->setVisible(on);
}
