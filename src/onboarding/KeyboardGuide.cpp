/*
 * Builds a guide to the double-tap keys for speaking or reading: a keyboard picture, a legend, a
 * two-segment switch and an example card, stacked in one vertical layout. The key shown comes from
 * m_topic and m_translating through activeKey, which reads the setting live from Defaults. refresh
 * updates every part that depends on the key or the switch: the lit and pressed key, the divider,
 * the output text, the caption and their colours. It runs at the end of construction, on each
 * segment click through setTranslating, and whenever a watched setting changes, so the guide keeps
 * no key of its own.
 */
#include "onboarding/KeyboardGuide.h"

#include "looks/ChoiceButton.h"
#include "looks/ChoiceGroup.h"
#include "looks/TextColours.h"
#include "onboarding/Keyboard.h"
#include "onboarding/OnbBody.h"
#include "onboarding/OnbStyle.h"
#include "onboarding/OnbSymbol.h"
#include "onboarding/OnbTitle.h"
#include "onboarding/SweepingHighlight.h"
#include "platform/Wording.h"
#include "support/Defaults.h"
#include "support/DictationSettings.h"
#include "translator/Translator.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kMaxWidth = 520;
constexpr int kSegmentsWidth = 250;
constexpr int kSegmentHeight = 20;
// Kept a little tighter than a roomier layout would have them, so that the
// whole guide fits one onboarding page above its footer.
constexpr int kKeyboardTopWithHeading = 10;
constexpr int kSegmentsGap = 10;
constexpr int kCardGap = 8;
constexpr int kCardInset = 12;

// Bold text at `pixels` size with `spacing` pixels added between letters, in `color`. Used for the
// legend, the card's heading, the divider and the caption.
QLabel* smallCaps(const QString& text, qreal pixels, qreal spacing, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont f = OnbStyle::font(pixels, QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    label->setFont(f);
    OnbStyle::setForeground(*label, color);
    return label;
}

// The example card's plate.
class Card : public QFrame {
public:
    using QFrame::QFrame;

protected:
    // A 1-pixel border at 10% of the primary colour over a 2% fill, inset half a pixel so the
    // stroke is sharp, with an 11-pixel corner radius.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(OnbStyle::withAlpha(OnbStyle::primary(palette()), 0.1F), 1));
        painter.setBrush(OnbStyle::withAlpha(OnbStyle::primary(palette()), 0.02F));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
    }
};

// A 1-pixel rule filled through the Window palette role, coloured from the parent's palette at the
// time it is made.
QFrame* bar(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, OnbStyle::withAlpha(OnbStyle::primary(parent->palette()), 0.1F));
    line->setPalette(p);
    return line;
}

} // namespace

KeyboardGuide::KeyboardGuide(Topic topic, bool showsHeading, Defaults& defaults, QWidget* parent)
    : QWidget(parent), m_topic(topic), m_defaults(defaults) {
    const bool speaking = topic == Topic::Speaking;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Without the heading, the keyboard sits 4 pixels from the top instead of 10.
    if (showsHeading) {
        layout->addWidget(new OnbTitle(speaking ? QStringLiteral("Speaking") : QStringLiteral("Reading"), this));
        layout->addSpacing(6);
        layout->addWidget(
            new OnbBody(speaking ? QStringLiteral("Out of the box these two keys. Tap twice to start, once to stop.")
                                 : QStringLiteral("Out of the box these two keys. Select text, tap twice to "
                                                  "start, once to stop."),
                        this));
    }
    layout->addSpacing(showsHeading ? kKeyboardTopWithHeading : 4);
    m_keyboard = new Keyboard({QStringLiteral("QWERTYUIOP"), QStringLiteral("ASDFGHJKL"), QStringLiteral("ZXCVBNM")}, 4,
                              7, this);
    layout->addWidget(m_keyboard);
    layout->addSpacing(7);
    auto* hint = new QLabel(QStringLiteral("defaults \u00b7 change any of them in Settings"), this);
    hint->setFont(OnbStyle::font(10));
    hint->setAlignment(Qt::AlignHCenter);
    OnbStyle::setForeground(*hint, OnbStyle::tertiary(palette()));
    layout->addWidget(hint);
    layout->addSpacing(5);
    // The stretch pushes the two labels to opposite edges. They are coloured as refresh lights the
    // translating key (violet) and the plain key (accent).
    auto* legend = new QHBoxLayout;
    legend->setContentsMargins(0, 0, 0, 0);
    legend->addWidget(
        smallCaps(QStringLiteral("\u2190 LEFT TRANSLATES"), 9.5, 0.7, TextColours::violet(palette()), this));
    legend->addStretch();
    legend->addWidget(
        smallCaps(QStringLiteral("RIGHT DOES NOT \u2192"), 9.5, 0.7, OnbStyle::accentText(palette()), this));
    layout->addLayout(legend);
    layout->addSpacing(kSegmentsGap);

    auto* segments = new QWidget(this);
    // Fixed at 250 pixels and centred below; the two expanding buttons split that width between
    // them.
    segments->setFixedWidth(kSegmentsWidth);
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    m_translationSegment = new ChoiceButton(QStringLiteral("Translation"), segments);
    m_plainSegment = new ChoiceButton(speaking ? QStringLiteral("Dictation") : QStringLiteral("Reading"), segments);
    // The order of adding gives the indices setTranslating uses: 0 for Translation, 1 for the
    // plain segment.
    m_segments = new ChoiceGroup(segments);
    for (QPushButton* b : {m_translationSegment, m_plainSegment}) {
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setFixedHeight(kSegmentHeight);
        m_segments->add(b);
        segmentRow->addWidget(b);
    }
    // Matches m_translating's starting value of true.
    m_segments->check(0);
    // Each click goes through setTranslating, which moves the group's check and refreshes, so
    // clicking the segment already chosen only refreshes.
    connect(m_translationSegment, &QPushButton::clicked, this, [this] { setTranslating(true); });
    connect(m_plainSegment, &QPushButton::clicked, this, [this] { setTranslating(false); });
    layout->addWidget(segments, 0, Qt::AlignHCenter);
    layout->addSpacing(kCardGap);

    auto* card = new Card(this);
    // The card and the whole guide are both capped at 520 pixels wide.
    card->setMaximumWidth(kMaxWidth);
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(kCardInset, kCardInset, kCardInset, kCardInset);
    rows->setSpacing(0);
    rows->addWidget(smallCaps(speaking ? QStringLiteral("YOU SAY IT") : QStringLiteral("A PAGE IN FRONT OF YOU"), 9.5,
                              0.8, OnbStyle::tertiary(palette()), card));
    rows->addSpacing(8);
    if (speaking) {
        auto* said = new QHBoxLayout;
        said->setSpacing(8);
        auto* mic = new OnbSymbol(QStringLiteral("mic"), 13, OnbStyle::secondary(palette()), card);
        // The top margin lowers the 13-pixel symbol to sit beside the first line of a sentence
        // that may wrap.
        mic->setContentsMargins(0, 2, 0, 0);
        said->addWidget(mic, 0, Qt::AlignTop);
        auto* sentence = new QLabel(QStringLiteral("\u201c") + kEnglish + QStringLiteral("\u201d"), card);
        sentence->setFont(OnbStyle::font(12));
        sentence->setWordWrap(true);
        said->addWidget(sentence, 1);
        rows->addLayout(said);
    } else {
        // Reading shows kEnglish in a SweepingHighlight instead of a quoted sentence.
        rows->addWidget(new SweepingHighlight(kEnglish, card));
    }
    rows->addSpacing(11);
    auto* divider = new QHBoxLayout;
    divider->setSpacing(8);
    // Equal stretch on the two rules keeps the key's label centred between them.
    divider->addWidget(bar(card), 1, Qt::AlignVCenter);
    // The divider, output and caption start empty; refresh fills and colours them.
    m_divider = smallCaps(QString(), 9.5, 0.6, OnbStyle::accentText(palette()), card);
    divider->addWidget(m_divider);
    divider->addWidget(bar(card), 1, Qt::AlignVCenter);
    rows->addLayout(divider);
    rows->addSpacing(11);
    m_output = new QLabel(card);
    m_output->setFont(OnbStyle::font(12, QFont::DemiBold));
    m_output->setWordWrap(true);
    rows->addWidget(m_output);
    rows->addSpacing(9);
    m_caption = smallCaps(QString(), 9.5, 0.3, OnbStyle::accentText(palette()), card);
    // Padding inside the rounded background that refresh gives the caption.
    m_caption->setContentsMargins(8, 3, 8, 3);
    rows->addWidget(m_caption, 0, Qt::AlignLeft);
    layout->addWidget(card);
    setMaximumWidth(kMaxWidth);

    // Any of the four key settings, or any setting whose key starts with "translation", can change
    // the key or the caption's language, so each one triggers refresh. Other keys are ignored.
    connect(&defaults, &Defaults::changed, this, [this](const QString& key) {
        using namespace DictationSettings;
        if (key == kTranslateTapKey || key == kTranslateReadTapKey || key == kDoubleTapDictationKey
            || key == kDoubleTapReaderKey || key.startsWith(QStringLiteral("translation")))
            refresh();
    });
    refresh();
}

// Looked up in a map built once. For example, "leftControl" gives "Control", while an unlisted
// value such as "fn" comes back unchanged.
QString KeyboardGuide::name(const QString& key) {
    static const QMap<QString, QString> names{
        {QStringLiteral("leftControl"), QStringLiteral("Control")},
        {QStringLiteral("rightControl"), QStringLiteral("Control")},
        {QStringLiteral("rightCommand"), QStringLiteral("Right Command")},
        {QStringLiteral("leftCommand"), QStringLiteral("Left Command")},
        {QStringLiteral("rightOption"), QStringLiteral("Right Option")},
        {QStringLiteral("leftOption"), QStringLiteral("Left Option")},
    };
    return names.value(key, key);
}

// Four settings, chosen by topic and switch: speaking reads kTranslateTapKey or
// kDoubleTapDictationKey, and reading reads kTranslateReadTapKey or kDoubleTapReaderKey.
QString KeyboardGuide::activeKey() const {
    using namespace DictationSettings;
    if (m_topic == Topic::Speaking)
        return readText(m_defaults, m_translating ? kTranslateTapKey : kDoubleTapDictationKey);
    return readText(m_defaults, m_translating ? kTranslateReadTapKey : kDoubleTapReaderKey);
}

// The target language's name is looked up on each call, so a refresh after a translation setting
// changes picks up the new name.
QString KeyboardGuide::caption() const {
    if (m_topic == Topic::Speaking)
        return m_translating ? QStringLiteral("typed in ") + Translator::displayName(Translator::typeTarget())
                             : QStringLiteral("typed where your cursor is");
    return m_translating ? QStringLiteral("read aloud in ") + Translator::displayName(Translator::readTarget())
                         : QStringLiteral("read aloud, the same words");
}

// For example, "rightOption" is named "Right Option", passed through Wording::of, upper-cased and
// followed by " ×2".
QString KeyboardGuide::dividerText() const {
    return Wording::of(name(activeKey())).toUpper() + QStringLiteral(" \u00d72");
}

QString KeyboardGuide::outputText() const { return m_translating ? kSpanish : kEnglish; }

// Moves the group's check as well, so a call from code keeps the switch in step with the flag.
void KeyboardGuide::setTranslating(bool translating) {
    m_translating = translating;
    m_segments->check(translating ? 0 : 1);
    refresh();
}

void KeyboardGuide::refresh() {
    // In the text shades of both colours, as the keys' legends take them too.
    const QColor accent = m_translating ? TextColours::violet(palette()) : OnbStyle::accentText(palette());
    const QString key = activeKey();
    // Only the active key is lit, and it is also shown pressed.
    m_keyboard->setLit({{key, accent}});
    m_keyboard->setPressed(key);
    m_divider->setText(dividerText());
    OnbStyle::setForeground(*m_divider, accent);
    m_output->setText(outputText());
    // The output stays in the primary text colour when not translating, so only the translated
    // sentence is violet.
    OnbStyle::setForeground(*m_output, m_translating ? TextColours::violet(palette()) : OnbStyle::primary(palette()));
    m_caption->setText(caption());
    OnbStyle::setForeground(*m_caption, accent);
    // A pill background: the accent's own channels at alpha 31 of 255, about 12%, with 8-pixel
    // rounded corners. The style sheet's colour also sets the text.
    m_caption->setStyleSheet(QStringLiteral("QLabel { color: rgb(%1,%2,%3); background: rgba(%1,%2,%3,31); "
                                            "border-radius: 8px; }")
                                 .arg(accent.red())
                                 .arg(accent.green())
                                 .arg(accent.blue()));
}
