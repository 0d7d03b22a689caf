/*
 * Turns global input events into looks at the selection in another application, offers the chip
 * there, and, on its click, cleans and pastes over the selection. Four pieces of state carry the
 * flow: m_shownFor (the offered text), m_dismissedFor (the last turned-down text), m_chipState,
 * and one hide timer whose slot is swapped between dismiss for an offer and hide for a finished
 * chip. Only an Idle chip can be polled over, dismissed or clicked, so input during a cleaning
 * never interrupts it.
 */
#include "learning/SelectionCleanup.h"

#include "cleanup/CleanupEngine.h"
#include "insertion/AXText.h"
#include "insertion/InsertionAccess.h"
#include "insertion/PasteService.h"
#include "learning/SelectionReplacement.h"
#include "platform/Accessibility.h"
#include "platform/Platform.h"
#include "platform/Wording.h"
#include "state/Announce.h"
#include "state/AppState.h"
#include "support/Defaults.h"
#include "support/Text.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace {

// When the setting is absent, the chip counts as enabled.
const QString kEnabledKey = QStringLiteral("selectionChipEnabled");
// This text goes through Wording::of before it is announced.
const QString kCopiedNoKeys = QStringLiteral("Copied. Grant Accessibility to paste it for you.");
constexpr qreal kAboveGap = 14;
constexpr qreal kBelowGap = 6;
constexpr qreal kPastEnd = 20;
constexpr qreal kInset = 4;
const QPointF kPointerOffset(12, 14);

// Keeps a chip at `origin` 4 inside `visible`; the top and left bounds win.
QPointF clamped(QPointF origin, const QSizeF& size, const QRectF& visible) {
    origin.setX(std::max(origin.x(), visible.left() + kInset));
    origin.setX(std::min(origin.x(), visible.right() - size.width() - kInset));
    // Bottom is applied before top, so in an area shorter than the chip plus 8 the top bound wins
    // and the chip sits 4 below the top.
    origin.setY(std::min(origin.y(), visible.bottom() - size.height() - kInset));
    origin.setY(std::max(origin.y(), visible.top() + kInset));
    return origin;
}

// Without an accessibility service, the check counts as not trusted and poll never offers the
// chip.
bool trusted() {
    Accessibility* accessibility = Platform::current().accessibility;
    return accessibility && accessibility->isTrusted();
}

QFuture<QString> cleanWithEngine(CleanupEngine& engine, const QString& text) {
    // Only the cleaned text is kept from the engine's result.
    return engine.clean(text, false, QString(), std::nullopt, true).then([](const CleanupEngine::Result& result) {
        return result.text;
    });
}

QScreen* screenUnderPointer() {
    const QPoint pointer = QCursor::pos();
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->geometry().contains(pointer))
            return screen;
    }
    // This can be null when there are no screens; show then places the chip without clamping.
    return QGuiApplication::primaryScreen();
}

} // namespace

SelectionCleanup::SelectionCleanup(Services services) : SelectionCleanup(std::move(services), Timing()) {}

SelectionCleanup::SelectionCleanup(Services services, Timing timing, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_timing(timing) {
    if (!m_services.clean)
        m_services.clean = [&engine = m_services.cleanup](const QString& text) {
            return cleanWithEngine(engine, text);
        };
    // Single shot, and schedulePoll restarts it. A burst of key-ups therefore gives one poll, 250
    // ms after the last one.
    m_pollTimer.setSingleShot(true);
    m_pollTimer.setInterval(m_timing.pollDelay);
    connect(&m_pollTimer, &QTimer::timeout, this, &SelectionCleanup::poll);
    // Its timeout slot is connected anew each time: dismiss for an offer, hide for a finished
    // chip.
    m_hideTimer.setSingleShot(true);
}

SelectionCleanup::~SelectionCleanup() {
    // The input watch's callback captures this, so the watch is stopped before the object goes
    // away.
    if (m_watch && Platform::current().hotkeys)
        Platform::current().hotkeys->stopWatching(*m_watch);
}

void SelectionCleanup::start() {
    Hotkeys* hotkeys = Platform::current().hotkeys;
    // A second call, or a platform without hotkeys, does nothing.
    if (m_watch || !hotkeys)
        return;
    m_watch = hotkeys->startWatchingInput([this](Hotkeys::InputEvent event) {
        // Queued: the watch may report from inside another handler.
        QMetaObject::invokeMethod(
            this,
            [this, event] {
                // Only key-ups and left-button-ups lead to a poll. Every other reported event
                // takes down an Idle offer.
                if (event == Hotkeys::InputEvent::KeyUp || event == Hotkeys::InputEvent::LeftButtonUp)
                    schedulePoll();
                else
                    dismiss();
            },
            Qt::QueuedConnection);
    });
}

void SelectionCleanup::schedulePoll() { m_pollTimer.start(); }

void SelectionCleanup::poll() {
    // A chip that is cleaning, done or copied is left alone. Nothing is offered while recording,
    // with the bubble showing, or while text is read aloud.
    if (!m_services.defaults.boolOr(kEnabledKey, true) || !trusted() || m_chipState != ChipState::Idle)
        return;
    if (m_services.state.isRecording() || m_services.state.bubbleMode() != BubbleMode::Hidden)
        return;
    if (m_services.isReading && m_services.isReading())
        return;
    const std::optional<QString> selected = AXText::selectedText();
    // The bounds are counted in graphemes, not UTF-16 units. A 24-grapheme selection takes down
    // any offer, and 25 graphemes is enough to offer the chip.
    const qsizetype length = selected ? Text::graphemeCount(*selected) : 0;
    if (!selected || length < kMinCharacters || length > kMaxCharacters || !AXText::focusedIsEditable()) {
        if (isShown())
            hide();
        return;
    }
    // The same text as the current offer is not re-shown, so its hide timer keeps running. After
    // "A" is dismissed, "A" is offered again only once some other text has been dismissed.
    if (selected == m_shownFor || selected == m_dismissedFor)
        return;
    show(*selected);
}

void SelectionCleanup::dismiss() {
    // Only an Idle offer is turned down; Cleaning, Done and Copied ignore input.
    if (!m_shownFor || m_chipState != ChipState::Idle)
        return;
    m_dismissedFor = m_shownFor;
    hide();
}

bool SelectionCleanup::isShown() const { return m_shownFor.has_value(); }

void SelectionCleanup::show(const QString& text) {
    m_shownFor = text;
    // The state is set before the panel may exist; ensurePanel copies it into a new panel.
    setChipState(ChipState::Idle);
    SelectionChipView& panel = ensurePanel();
    QScreen* screen = screenUnderPointer();
    const std::optional<QRectF> visible = screen ? std::optional<QRectF>(screen->availableGeometry()) : std::nullopt;
    const std::optional<QRect> selection = AXText::selectionScreenRect();
    // The chip goes beside the selection only when both the selection's rectangle and a screen are
    // known. Otherwise it goes by the pointer.
    const QPointF origin = selection && visible ? chipOrigin(*selection, panel.size(), *visible)
                                                : pointerOrigin(QCursor::pos(), panel.size(), visible);
    panel.move(origin.toPoint());
    panel.show();
    panel.raise();
    // This drops every connection from the timer, so only the slot connected next fires.
    m_hideTimer.disconnect();
    connect(&m_hideTimer, &QTimer::timeout, this, &SelectionCleanup::dismiss);
    // An offer that runs out goes through dismiss, so its text is remembered as turned down.
    m_hideTimer.start(m_timing.offerLife);
}

void SelectionCleanup::hide() {
    m_hideTimer.stop();
    m_shownFor.reset();
    setChipState(ChipState::Idle);
    if (m_panel)
        m_panel->hide();
}

void SelectionCleanup::cleanSelection() {
    if (!m_shownFor || m_chipState != ChipState::Idle)
        return;
    // This is a copy, because hide resets m_shownFor.
    const QString original = *m_shownFor;
    // Cleaning is set first, which shuts out a second click, polls and dismissals while the clean
    // runs.
    setChipState(ChipState::Cleaning);
    m_hideTimer.stop();
    // The selection is read again; a changed selection takes the chip down without cleaning.
    if (AXText::selectedText() != original) {
        hide();
        return;
    }
    m_services.clean(original).then(this, [this, original](const QString& cleanedText) {
        // A chip taken down or shown for another text in the meantime is left alone.
        if (m_chipState != ChipState::Cleaning || m_shownFor != original)
            return;
        const QString cleaned = SelectionReplacement::fitted(original, cleanedText);
        // fitted gave an empty text, so the chip is taken down and nothing is pasted.
        if (cleaned.isEmpty()) {
            // A cleanup that gave nothing has not cleaned anything.
            hide();
            return;
        }
        // An unchanged text shows Done without pasting.
        if (cleaned == original) {
            finish(ChipState::Done, m_timing.doneLife);
            return;
        }
        // A third reading, just before pasting, keeps a selection changed during the clean from
        // being pasted over.
        if (AXText::selectedText() != original) {
            hide();
            return;
        }
        // "Cleaned" only once the paste has gone out: a paste given up for
        // keys held down leaves the text on the clipboard and the selection
        // as it was, for the user's own Ctrl+V.
        PasteService::paste(cleaned).then(this, [this](PasteService::Outcome outcome) {
            switch (outcome) {
            case PasteService::Outcome::Pasted:
                finish(ChipState::Done, m_timing.doneLife);
                return;
            case PasteService::Outcome::LeftOnClipboard:
                // When keys can be posted, the announcement asks for the held keys to be let go;
                // otherwise it says accessibility is needed.
                Announce::say(InsertionAccess::canPaste() ? InsertionAccess::keysHeld() : Wording::of(kCopiedNoKeys),
                              false);
                finish(ChipState::Copied, m_timing.copiedLife);
                return;
            case PasteService::Outcome::NotTaken:
                Announce::say(InsertionAccess::clipboardKept(), false);
                hide();
                return;
            case PasteService::Outcome::Nothing:
                hide();
                return;
            }
        });
    });
}

void SelectionCleanup::finish(ChipState state, std::chrono::milliseconds shown) {
    // Hiding through hide rather than dismiss, so a finished chip's text is not recorded as turned
    // down.
    setChipState(state);
    m_hideTimer.disconnect();
    connect(&m_hideTimer, &QTimer::timeout, this, &SelectionCleanup::hide);
    m_hideTimer.start(shown);
}

void SelectionCleanup::setChipState(ChipState state) {
    m_chipState = state;
    if (m_panel)
        m_panel->setState(state);
}

QPointF SelectionCleanup::chipOrigin(const QRectF& selection, const QSizeF& size, const QRectF& visible) {
    // A selection with its top at 300 and a 40-high chip gives y = 246. With the top at 20, y
    // would be -34, which is above the area, so the chip goes 6 below the selection instead.
    qreal y = selection.top() - kAboveGap - size.height();
    if (y < visible.top() + kInset)
        y = selection.bottom() + kBelowGap;
    // A selection whose right edge is at 500 gives x = 388, so the 132-wide chip ends at 520.
    const qreal x = selection.right() - size.width() + kPastEnd;
    return clamped({x, y}, size, visible);
}

QPointF SelectionCleanup::pointerOrigin(const QPointF& pointer, const QSizeF& size,
                                        const std::optional<QRectF>& visible) {
    // A pointer at (100, 200) with a 40-high chip gives (112, 146). Without a screen, the origin
    // is returned unclamped.
    const QPointF origin(pointer.x() + kPointerOffset.x(), pointer.y() - kPointerOffset.y() - size.height());
    return visible ? clamped(origin, size, *visible) : origin;
}

SelectionChipView& SelectionCleanup::ensurePanel() {
    if (!m_panel) {
        // The panel has no parent and is a top-level window owned by m_panel.
        m_panel = std::make_unique<SelectionChipView>();
        // Together with WA_ShowWithoutActivating, these flags show the chip on top without taking
        // focus from the application holding the selection.
        m_panel->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                                | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint);
        m_panel->setAttribute(Qt::WA_ShowWithoutActivating);
        m_panel->setWindowTitle(tr("Clean up"));
        // Brings a panel created after setChipState up to the current state.
        m_panel->setState(m_chipState);
        connect(m_panel.get(), &SelectionChipView::clicked, this, &SelectionCleanup::cleanSelection);
    }
    return *m_panel;
}
