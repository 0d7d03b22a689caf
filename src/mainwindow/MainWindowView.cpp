/*
 * Hosts the main window's content: a sidebar list of page rows next to a detail area holding one
 * page widget made by the PageBuilder. Row changes, screen-reader selections and AppState page
 * requests all end in setPane. setPane records the pane, syncs the sidebar row under a signal
 * blocker, and builds the page only while the view is visible. A program-driven hide deletes the
 * page and queues prepareDashboard, which may build a hidden Dashboard that the next buildPage
 * adopts instead of building another. standardPages supplies the builder from a fixed table keyed
 * by pane, with a title-only page for panes outside it.
 */
#include "mainwindow/MainWindowView.h"

#include "engine/VoiceTuningView.h"
#include "hotkeys/ConfiguredHotkeys.h"
#include "hotkeys/ModifierTapMonitor.h"
#include "looks/TintedSymbol.h"
#include "mainwindow/CleanupPane.h"
#include "mainwindow/DashboardPane.h"
#include "mainwindow/DashboardServices.h"
#include "mainwindow/DictationPane.h"
#include "mainwindow/DictionaryPane.h"
#include "mainwindow/GeneralPane.h"
#include "mainwindow/InstructionsPane.h"
#include "mainwindow/ModesPane.h"
#include "mainwindow/PageServices.h"
#include "mainwindow/ReaderPane.h"
#include "mainwindow/TranslationPane.h"
#include "state/AppActions.h"
#include "state/AppState.h"
#include "support/Defaults.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>

#include <map>

namespace {

constexpr int kTitleSize = 26;
constexpr int kTitlePadding = 28;
constexpr int kRowHeight = 32;

// Binds the stored shortcuts again after a page changed them.
std::function<void()> rebinder(const PageServices& program) {
    // The hotkey and tap objects are captured by reference rather than copied, so the rebind
    // reaches the same objects the page services name.
    return [&hotkeys = program.hotkeys, &taps = program.modifierTaps] {
        registerConfiguredHotkeys(Defaults::shared(), hotkeys, taps, AppActions::shared());
    };
}

// The page table: how each page is built.
using Builder = std::function<QWidget*(const PageServices& program)>;
const std::map<MainWindowPane, Builder>& builders() {
    // Function-local static, built once on the first call; a pane missing from the table gets a
    // title page in standardPage.
    static const std::map<MainWindowPane, Builder> table = {
        {MainWindowPane::Dashboard,
         [](const PageServices& program) {
             return new DashboardPane(
                 DashboardServices::standard(program.stats, program.history, program.inbox, &program.noteTarget()));
         }},
        {MainWindowPane::Dictation,
         [](const PageServices& program) { return DictationPane::standard(program.hotkeys, rebinder(program)); }},
        {MainWindowPane::Modes,
         [](const PageServices& program) { return new ModesPane(ModesPane::Services::standard(program.modes)); }},
        {MainWindowPane::Reader,
         [](const PageServices& program) { return new ReaderPane(ReaderPane::Services::standard(program)); }},
        {MainWindowPane::Translation,
         [](const PageServices& program) {
             TranslationPane::Services services = TranslationPane::Services::standard();
             // The Translation page is offered the modifier keys by their string names.
             for (ModifierTapMonitor::Key key : ModifierTapMonitor::offerable())
                 services.offerableKeys << ModifierTapMonitor::toString(key);
             services.rebind = rebinder(program);
             return new TranslationPane(std::move(services));
         }},
        {MainWindowPane::Cleanup,
         [](const PageServices& program) { return new CleanupPane(CleanupPane::Services::standard(program.history)); }},
        {MainWindowPane::Dictionary,
         [](const PageServices& program) {
             return new DictionaryPane(DictionaryPane::Services::standard(program.dictionary, program.wordBias));
         }},
        {MainWindowPane::Voice, [](const PageServices& program) { return new VoiceTuningView(program.voiceTuning); }},
        {MainWindowPane::Instructions, [](const PageServices&) { return new InstructionsPane(Defaults::shared()); }},
        {MainWindowPane::General,
         [](const PageServices& program) { return new GeneralPane(GeneralPane::Services::standard(program.badge)); }},
    };
    return table;
}

// The page's symbol in white on a rounded square of its colour.
QIcon badge(MainWindowPane pane, qreal ratio) {
    const int side = MainWindowView::kBadgeSide;
    // The backing pixmap is sized in device pixels and tagged with the ratio, so painting uses
    // logical units; e.g. ratio 2 gives a 44×44 pixmap drawn as 22×22.
    QPixmap art(QSize(side, side) * ratio);
    art.setDevicePixelRatio(ratio);
    art.fill(Qt::transparent);
    QPainter painter(&art);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(MainWindowPanes::color(pane));
    painter.drawRoundedRect(QRectF(0, 0, side, side), MainWindowView::kBadgeRadius, MainWindowView::kBadgeRadius);
    const int symbol = MainWindowView::kBadgeSymbol;
    const QPixmap glyph = TintedSymbol::pixmap(MainWindowPanes::icon(pane), symbol, Qt::white, ratio);
    // Centres the glyph: (22 − 11) / 2 = 5.5 logical pixels in from each edge.
    painter.drawPixmap(QPointF((side - symbol) / 2.0, (side - symbol) / 2.0), glyph);
    painter.end();
    return QIcon(art);
}

} // namespace

QWidget* MainWindowView::titlePage(MainWindowPane pane) {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(kTitlePadding, kTitlePadding, kTitlePadding, kTitlePadding);
    auto* title = new QLabel(MainWindowPanes::title(pane), page);
    title->setTextFormat(Qt::PlainText);
    QFont font;
    font.setPixelSize(kTitleSize);
    font.setBold(true);
    title->setFont(font);
    column->addWidget(title);
    column->addStretch(1);
    page->setWindowTitle(MainWindowPanes::title(pane));
    return page;
}

QWidget* MainWindowView::standardPage(MainWindowPane pane, const PageServices& program) {
    const auto found = builders().find(pane);
    return found != builders().end() ? found->second(program) : titlePage(pane);
}

MainWindowView::PageBuilder MainWindowView::standardPages(PageServices program) {
    // The services are copied into the builder, so they live as long as the builder does.
    return [program](MainWindowPane pane) { return standardPage(pane, program); };
}

MainWindowView::MainWindowView(AppState& app, PageBuilder buildPage, bool showsTranslation, QWidget* parent)
    : QWidget(parent), m_app(app), m_buildPage(std::move(buildPage)), m_sidebar(new QListWidget),
      m_detail(new QWidget) {
    setMinimumSize(kMinimumSize);
    setWindowTitle(QStringLiteral("Quorvane") + QChar(0x2122));
    m_sidebar->setFrameShape(QFrame::NoFrame);
    m_sidebar->setIconSize(QSize(kBadgeSide, kBadgeSide));
    m_sidebar->setMinimumWidth(kSidebarMinimum);
    m_sidebar->setSelectionMode(QAbstractItemView::SingleSelection);
    m_sidebar->setAccessibleName(tr("Pages"));
    listPanes(showsTranslation);
    // A click and the arrow, Home and End keys make a row current.
    connect(m_sidebar, &QListWidget::currentRowChanged, this, [this](int row) {
        // A row outside the list, e.g. -1 after the list is cleared, maps to no pane, which
        // buildPage treats as the Dashboard.
        setPane(row >= 0 && row < m_listed.size() ? std::optional(m_listed.at(row)) : std::nullopt);
    });
    connect(m_sidebar, &QListWidget::itemSelectionChanged, this, &MainWindowView::followSelection);

    m_detailLayout = new QVBoxLayout(m_detail);
    m_detailLayout->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(m_sidebar);
    split->addWidget(m_detail);
    split->setStretchFactor(1, 1);
    split->setCollapsible(0, false);
    split->setCollapsible(1, false);
    // The sidebar gets its ideal width and the detail area gets the rest of the minimum width: 185
    // and 940 − 185 = 755.
    split->setSizes({kSidebarIdeal, kMinimumSize.width() - kSidebarIdeal});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);

    // A request that arrives while the view is hidden waits; showEvent takes it on the next show.
    connect(&m_app, &AppState::requestedPaneChanged, this, [this] {
        if (isVisible())
            takeRequest();
    });
    // Selects the Dashboard row; no page is built yet, because the view is not visible.
    setPane(m_pane);
}

void MainWindowView::setShowsTranslation(bool shows) {
    // Nothing to do when the Translation row is already listed or already left out, as asked.
    if (shows == m_listed.contains(MainWindowPane::Translation))
        return;
    listPanes(shows);
    // Refilling the list loses the current row, so it is set again from m_pane; the page on screen
    // is not rebuilt.
    selectRow();
}

void MainWindowView::listPanes(bool showsTranslation) {
    // Blocked so that clearing and refilling the list does not emit currentRowChanged and switch
    // the page.
    const QSignalBlocker quiet(m_sidebar);
    m_listed.clear();
    m_sidebar->clear();
    for (MainWindowPane pane : MainWindowPanes::all())
        if (pane != MainWindowPane::Translation || showsTranslation)
            m_listed.append(pane);
    for (MainWindowPane pane : std::as_const(m_listed)) {
        auto* row = new QListWidgetItem(badge(pane, devicePixelRatioF()), MainWindowPanes::title(pane), m_sidebar);
        row->setSizeHint(QSize(kSidebarIdeal, kRowHeight));
        row->setData(Qt::UserRole, int(pane));
    }
}

void MainWindowView::setPane(std::optional<MainWindowPane> pane) {
    m_pane = pane;
    selectRow();
    // While hidden only the choice is kept; showEvent builds the page.
    if (isVisible())
        buildPage();
}

void MainWindowView::selectRow() {
    // Blocked so that setting the row does not re-enter setPane through currentRowChanged.
    const QSignalBlocker quiet(m_sidebar);
    // A pane that is not listed, e.g. Translation while its row is left out, gives -1: no row is
    // current and none is selected, though that page still shows.
    const qsizetype row = m_pane ? m_listed.indexOf(*m_pane) : -1;
    m_sidebar->setCurrentRow(int(row));
    if (row < 0)
        m_sidebar->clearSelection();
}

void MainWindowView::followSelection() {
    // A screen reader's action on a row selects it without making it current:
    // the current row, and with it the page, follows the selection.
    const QList<QListWidgetItem*> selected = m_sidebar->selectedItems();
    if (selected.size() != 1)
        return;
    const int row = m_sidebar->row(selected.first());
    // setCurrentRow emits currentRowChanged, whose handler calls setPane.
    if (row != m_sidebar->currentRow())
        m_sidebar->setCurrentRow(row);
}

void MainWindowView::buildPage() {
    if (m_page) {
        // Hidden at once so it leaves the screen now; deleteLater defers freeing it to the event
        // loop.
        m_page->hide();
        m_page->deleteLater();
    }
    // No chosen pane means the Dashboard.
    const MainWindowPane pane = m_pane.value_or(MainWindowPane::Dashboard);
    // Adopts the prepared Dashboard, which is already in the layout, instead of building a second
    // one; std::exchange empties m_prepared so it is adopted only once.
    if (pane == MainWindowPane::Dashboard && m_prepared) {
        m_page = std::exchange(m_prepared, nullptr);
        m_page->show();
        return;
    }
    m_page = m_buildPage(pane);
    // The layout reparents the page into the detail area, so the page is freed with the view.
    m_detailLayout->addWidget(m_page);
}

void MainWindowView::takeRequest() {
    const std::optional<MainWindowPane> request = m_app.requestedPane();
    if (!request)
        return;
    // Cleared before switching, so each request is acted on once.
    m_app.setRequestedPane(std::nullopt);
    setPane(request);
}

void MainWindowView::prepareDashboard() {
    // Prepares only while hidden, when no Dashboard is already waiting, and when the chosen pane
    // is the Dashboard or none.
    if (isVisible() || m_prepared || m_pane.value_or(MainWindowPane::Dashboard) != MainWindowPane::Dashboard)
        return;
    // Kept out of sight (and out of the layout) until a show adopts it; until
    // then it is never thrown away, since a Dashboard that goes counts the
    // phone's new notes as seen.
    m_prepared = m_buildPage(MainWindowPane::Dashboard);
    m_prepared->hide();
    // Parented to the detail area through the layout; as a hidden widget it takes no space there.
    m_detailLayout->addWidget(m_prepared);
    // Styled now, so that the show only lays it out and paints it.
    m_prepared->ensurePolished();
}

void MainWindowView::hideEvent(QHideEvent* event) {
    // The next show builds the page afresh; the old one goes now, not then.
    if (!event->spontaneous() && m_page) {
        delete m_page;
        m_page = nullptr;
        // Queued so that prepareDashboard runs after the hide has completed, when isVisible() is
        // already false.
        QMetaObject::invokeMethod(this, &MainWindowView::prepareDashboard, Qt::QueuedConnection);
    }
    QWidget::hideEvent(event);
}

void MainWindowView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous show from the window system keeps the page the view still holds.
    if (event->spontaneous())
        return;
    if (const std::optional<MainWindowPane> request = m_app.requestedPane()) {
        m_app.setRequestedPane(std::nullopt);
        m_pane = request;
        // A pending request wins over the remembered pane; setPane builds the page because the
        // view is visible now.
        setPane(request);
        return;
    }
    buildPage();
}
