/*
 * Runs a microphone test in a fixed square panel: it records a take under a countdown, sends it to
 * the speech engine for diagnosis, shows a coloured verdict and a report, and offers an engine
 * repair when the verdict allows one. Control passes through run, perform, countdown, finishTake
 * and showOutcome, and each step sets the phase. refresh rebuilds every widget's text and
 * visibility from the phase, the verdict, the report and the bootstrap's stage, and it is called
 * on every bootstrap and data-problem signal. Widgets are created once in the constructor and are
 * only shown, hidden or relabelled afterwards.
 */
#include "engine/DiagnosticsView.h"

#include "audio/AudioInputDevice.h"
#include "audio/Recorder.h"
#include "audio/WavData.h"
#include "engine/DownloadSize.h"
#include "engine/MlxServer.h"
#include "engine/ModelTable.h"
#include "looks/Symbols.h"
#include "looks/TextColours.h"
#include "platform/FileManager.h"
#include "platform/Platform.h"
#include "platform/Wording.h"
#include "state/Announce.h"
#include "support/DataProblems.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using MicTestVerdict::Phase;

// One countdown step: perform starts at MicTestVerdict::kRecordSeconds, and each tick lowers the
// count by one until zero ends the take.
constexpr auto kTick = 1s;
// How long the copy button reads Copied after the first click.
constexpr auto kCopiedFor = 1600ms;
// Passed as the second argument of Transcriber::diagnose for the take.
constexpr double kDiagnoseSeconds = 60;
// Width and height of the whole view, fixed in the constructor.
constexpr int kSide = 520;
constexpr int kReportHeight = 150;
constexpr int kButtonWidth = 220;
constexpr int kProgressWidth = 320;
constexpr int kSymbolSize = 40;
// Tighter than the 16 points of the design, so the full repair section fits
// under a report in 520 x 520.
constexpr int kSpacing = 8;

// The verdict's colour in its shade for text on this look.
QString colorName(MicTestVerdict::Color color, const QPalette& palette) {
    // Secondary leaves the switch and gets the palette's placeholder-text colour, and so would any
    // value not listed.
    switch (color) {
    case MicTestVerdict::Color::Red:
        return TextColours::red(palette).name();
    case MicTestVerdict::Color::Orange:
        return TextColours::orange(palette).name();
    case MicTestVerdict::Color::Green:
        return TextColours::green(palette).name();
    case MicTestVerdict::Color::Secondary:
        break;
    }
    return palette.color(QPalette::PlaceholderText).name();
}

// Plain-text format shows any markup in a message literally. The label has no parent until a
// layout reparents it.
QLabel* wrapped(const QString& text, const QString& style) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(style);
    return label;
}

} // namespace

DiagnosticsView::DiagnosticsView(EngineBootstrap& bootstrap, const DataProblems* problems, QWidget* parent)
    : QWidget(parent), m_bootstrap(bootstrap), m_problems(problems) {
    setFixedSize(kSide, kSide);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 22, 20, 22);
    column->setSpacing(kSpacing);

    auto* header = new QVBoxLayout;
    header->setSpacing(6);
    header->setContentsMargins(4, 0, 4, 0);
    auto* symbol = new QLabel;
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setPixmap(Symbols::icon(QStringLiteral("waveform")).pixmap(kSymbolSize, kSymbolSize));
    header->addWidget(symbol);
    header->addWidget(
        wrapped(QStringLiteral("Microphone Test"), QStringLiteral("font-size: 20px; font-weight: bold;")));
    header->addWidget(
        wrapped(QStringLiteral("Click the button, then say a full sentence out loud, like \u201cthe quick "
                               "brown fox jumps over the lazy dog.\u201d"),
                QStringLiteral("font-size: 12.5px; color: palette(placeholder-text);")));
    column->addLayout(header);

    // Starts empty; refresh fills it with one line per data problem and hides it when there are
    // none.
    m_problemsLabel =
        wrapped({}, QStringLiteral("font-size: 11.5px; color: %1;").arg(TextColours::red(palette()).name()));
    column->addWidget(m_problemsLabel);

    m_testButton = new QPushButton;
    m_testButton->setMinimumWidth(kButtonWidth);
    // A click calls run, which ignores clicks while a test runs or the engine is busy.
    connect(m_testButton, &QPushButton::clicked, this, &DiagnosticsView::run);
    column->addWidget(m_testButton, 0, Qt::AlignHCenter);

    m_verdictLabel = wrapped({}, {});
    column->addWidget(m_verdictLabel);

    // A fixed height keeps room for the repair section below inside the fixed-size view.
    m_reportBox = new QPlainTextEdit;
    m_reportBox->setReadOnly(true);
    m_reportBox->setFixedHeight(kReportHeight);
    m_reportBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_reportBox->setStyleSheet(QStringLiteral("font-family: monospace; font-size: 11.5px;"));
    column->addWidget(m_reportBox);

    m_copyButton = new QPushButton;
    connect(m_copyButton, &QPushButton::clicked, this, &DiagnosticsView::copyReport);
    column->addWidget(m_copyButton, 0, Qt::AlignHCenter);

    m_revealButton = new QPushButton(Wording::of(QStringLiteral("Reveal recording in Finder")));
    m_revealButton->setFlat(true);
    connect(m_revealButton, &QPushButton::clicked, this, &DiagnosticsView::reveal);
    column->addWidget(m_revealButton, 0, Qt::AlignHCenter);
    m_revealHint = wrapped(QStringLiteral("Send that file and a screenshot of this window to whoever is helping you."),
                           QStringLiteral("font-size: 11px; color: palette(placeholder-text);"));
    column->addWidget(m_revealHint);

    m_divider = new QFrame;
    m_divider->setFrameShape(QFrame::HLine);
    column->addWidget(m_divider);
    m_repairMessage = wrapped({}, {});
    column->addWidget(m_repairMessage);
    m_repairProgress = new QProgressBar;
    m_repairProgress->setMaximumWidth(kProgressWidth);
    m_repairProgress->setTextVisible(false);
    column->addWidget(m_repairProgress, 0, Qt::AlignHCenter);
    m_repairDetail = wrapped({}, QStringLiteral("font-size: 11px; color: palette(placeholder-text);"));
    column->addWidget(m_repairDetail);
    m_repairButton = new QPushButton(QStringLiteral("Repair speech engine"));
    m_repairButton->setStyleSheet(QStringLiteral("color: %1;").arg(TextColours::orange(palette()).name()));
    // The result of repair is discarded; progress arrives through the bootstrap signals connected
    // below.
    connect(m_repairButton, &QPushButton::clicked, this, [this] { (void)m_bootstrap.repair(); });
    column->addWidget(m_repairButton, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // All four bootstrap signals funnel into refresh, which reads the bootstrap again rather than
    // using the signals' arguments.
    connect(&m_bootstrap, &EngineBootstrap::stageChanged, this, &DiagnosticsView::refresh);
    connect(&m_bootstrap, &EngineBootstrap::progressChanged, this, &DiagnosticsView::refresh);
    connect(&m_bootstrap, &EngineBootstrap::detailChanged, this, &DiagnosticsView::refresh);
    connect(&m_bootstrap, &EngineBootstrap::busyChanged, this, &DiagnosticsView::refresh);
    // Problems may be null; the problems label then stays hidden.
    if (m_problems)
        connect(m_problems, &DataProblems::changed, this, &DiagnosticsView::refresh);
    // This first refresh sets the button text and all visibility before the view is first shown.
    refresh();
}

// Delegates to MicTestVerdict::buttonLabel with the phase and the countdown's remaining seconds.
QString DiagnosticsView::buttonText() const { return MicTestVerdict::buttonLabel(m_phase, m_secondsLeft); }

// Every phase change goes through here, so the widgets follow it at once.
void DiagnosticsView::setPhase(Phase phase, int secondsLeft) {
    m_phase = phase;
    m_secondsLeft = secondsLeft;
    refresh();
}

void DiagnosticsView::run() {
    // A second click during a test, or any click while the bootstrap works, is ignored. Done
    // allows a rerun.
    if (m_bootstrap.isBusy() || (m_phase != Phase::Idle && m_phase != Phase::Done))
        return;
    // The old report and verdict are cleared and hidden first; the recording itself starts from
    // the event loop after this click's handler returns.
    m_report.clear();
    m_verdict = {};
    refresh();
    QTimer::singleShot(0, this, &DiagnosticsView::perform);
}

void DiagnosticsView::perform() {
    // The recorder lives as a raw pointer across the countdown's timers. It is deleted in
    // finishTake, or here when start fails.
    auto* recorder = new Recorder;
    if (const auto error = recorder->start()) {
        delete recorder;
        // On a start error the verdict is red and the report holds only the error message. The
        // phase goes straight to Done, skipping Recording.
        m_verdict = {QStringLiteral("The microphone would not start."), MicTestVerdict::Color::Red};
        m_report = QStringLiteral("error: ") + error->message;
        setPhase(Phase::Done);
        return;
    }
    countdown(recorder, MicTestVerdict::kRecordSeconds);
}

void DiagnosticsView::countdown(Recorder* recorder, int secondsLeft) {
    // Example: starting from 3, the view shows Recording with 3, 2 and 1, one second apart, and
    // the call with 0 ends the take.
    if (secondsLeft == 0) {
        finishTake(recorder);
        return;
    }
    setPhase(Phase::Recording, secondsLeft);
    QTimer::singleShot(kTick, this, [this, recorder, secondsLeft] { countdown(recorder, secondsLeft - 1); });
}

void DiagnosticsView::finishTake(Recorder* recorder) {
    // The recorder is stopped before the phase changes, so nothing after the countdown enters the
    // take.
    recorder->stop();
    setPhase(Phase::Testing);
    // The device reported is the one AudioInputDevice::best picks now, named "none" when there is
    // none. sampleCount starts at 0 and is filled once the samples are read.
    const std::optional<quint32> device = AudioInputDevice::best();
    MicTestVerdict::Take take{device ? AudioInputDevice::name(*device) : QStringLiteral("none"),
                              recorder->inputFormatInfo(), 0, recorder->peakLevel()};
    const QList<float> samples = recorder->samples();
    // The samples, format and peak are taken out before the recorder is deleted.
    delete recorder;
    take.sampleCount = samples.size();
    const QByteArray wav = WavData::encode(samples);
    // The moment of asking lets the reply tell whether the engine was silently replaced during
    // this test: a replacement at or after this moment counts, and an earlier one does not.
    const auto asked = std::chrono::steady_clock::now();
    // The bool from ensureReady is ignored; diagnose runs whatever it answered.
    MlxServer::shared().ensureReady().then(this, [this, take, wav, asked](bool) {
        const auto replaced = MlxServer::shared().lastSilentReplacement();
        const bool engineReplaced = replaced && *replaced >= asked;
        Transcriber::diagnose(wav, kDiagnoseSeconds)
            .then(this, [this, take, wav, engineReplaced](const Transcriber::Diagnosis& diagnosis) {
                // The WAV is saved only once the diagnosis arrives. saveWav's result, none or a
                // path, decides whether the reveal button and its hint appear.
                showOutcome(take, diagnosis, MicTestVerdict::saveWav(wav), engineReplaced);
            });
    });
}

void DiagnosticsView::showOutcome(const MicTestVerdict::Take& take, const Transcriber::Diagnosis& diagnosis,
                                  std::optional<QString> savedWav, bool engineReplaced) {
    m_savedWav = std::move(savedWav);
    m_report = MicTestVerdict::report(take, diagnosis, engineReplaced);
    // The verdict and the repair offer come from the peak level and the diagnosis alone.
    m_verdict = MicTestVerdict::interpret(take.peakLevel, diagnosis);
    m_canRepair = MicTestVerdict::canRepair(take.peakLevel, diagnosis);
    // When a repair is offered, the bootstrap is reset to Idle, so refresh shows the repair button
    // and the Idle message rather than an old Ready or Failed one.
    if (m_canRepair)
        m_bootstrap.resetToIdle();
    setPhase(Phase::Done);
}

void DiagnosticsView::copyReport() {
    // Each copy adds to the count, but the first timer sets it back to 0, so the label returns to
    // Copy report 1600 ms after the first click, not the last.
    QGuiApplication::clipboard()->setText(m_report);
    Announce::say(QStringLiteral("Diagnostics copied"), false);
    ++m_copies;
    refresh();
    QTimer::singleShot(kCopiedFor, this, [this] {
        m_copies = 0;
        refresh();
    });
}

void DiagnosticsView::reveal() {
    FileManager* files = Platform::current().fileManager;
    // Nothing happens when no WAV was saved or the platform has no file manager.
    if (m_savedWav && files)
        files->reveal(*m_savedWav);
}

void DiagnosticsView::refresh() {
    using Stage = EngineBootstrap::Stage;
    // Each current data problem becomes one line of the red label.
    QStringList problems;
    if (m_problems)
        for (const DataProblems::Problem& problem : m_problems->current())
            problems << problem.sentence();
    m_problemsLabel->setText(problems.join(QLatin1Char('\n')));
    m_problemsLabel->setVisible(!problems.isEmpty());
    m_testButton->setText(buttonText());
    // A test while the engine is being set up or repaired would find no server.
    const bool busy = m_bootstrap.isBusy();
    // Done allows another run, so the same button starts a retest.
    m_testButton->setEnabled((m_phase == Phase::Idle || m_phase == Phase::Done) && !busy);
    m_verdictLabel->setVisible(!m_verdict.text.isEmpty());
    m_verdictLabel->setText(m_verdict.text);
    m_verdictLabel->setStyleSheet(
        QStringLiteral("font-size: 13px; font-weight: 600; color: %1;").arg(colorName(m_verdict.color, palette())));
    const bool reported = !m_report.isEmpty();
    // Setting the text only when it differs keeps the user's scroll position and selection across
    // refreshes, which come with every bootstrap signal.
    if (m_reportBox->toPlainText() != m_report)
        m_reportBox->setPlainText(m_report);
    m_reportBox->setVisible(reported);
    m_copyButton->setVisible(reported);
    m_copyButton->setText(m_copies > 0 ? QStringLiteral("Copied") : QStringLiteral("Copy report"));
    m_revealButton->setVisible(reported && m_savedWav.has_value());
    m_revealHint->setVisible(reported && m_savedWav.has_value());

    const Stage stage = m_bootstrap.stage();
    // Checking, Venv, Models and Warming count as work in progress: the progress bar and detail
    // show instead of the message.
    const bool working =
        stage == Stage::Checking || stage == Stage::Venv || stage == Stage::Models || stage == Stage::Warming;
    m_divider->setVisible(m_canRepair);
    // The button appears only in Idle or Failed, so a Ready engine shows just the message.
    m_repairButton->setVisible(m_canRepair && (stage == Stage::Idle || stage == Stage::Failed));
    m_repairButton->setEnabled(!busy);
    m_repairProgress->setVisible(m_canRepair && working);
    m_repairDetail->setVisible(m_canRepair && working);
    m_repairMessage->setVisible(m_canRepair && !working);
    // Only the model download has measured progress: the fraction is scaled to 0..1000, so 0.25
    // gives 250. Other stages get a busy bar with range 0..0.
    if (stage == Stage::Models) {
        m_repairProgress->setRange(0, 1000);
        m_repairProgress->setValue(int(m_bootstrap.progress() * 1000));
    } else {
        m_repairProgress->setRange(0, 0);
    }
    // An empty detail falls back to a generic Repairing label.
    m_repairDetail->setText(m_bootstrap.detail().isEmpty() ? QStringLiteral("Repairing\u2026") : m_bootstrap.detail());
    // Other stages leave the message text as it was; the working stages hide the message anyway.
    switch (stage) {
    case Stage::Idle:
        // The size is the total of the model table's file sizes, formatted by DownloadSize::about.
        m_repairMessage->setText(QStringLiteral("This rebuilds the speech engine and downloads a fresh dictation model "
                                                "(%1). Give it several minutes.")
                                     .arg(DownloadSize::about(ModelTable::totalBytes(ModelTable::files()))));
        m_repairMessage->setStyleSheet(QStringLiteral("font-size: 11.5px; color: palette(placeholder-text);"));
        break;
    case Stage::Failed:
        m_repairMessage->setText(m_bootstrap.failureMessage());
        m_repairMessage->setStyleSheet(
            QStringLiteral("font-size: 11.5px; color: %1;").arg(TextColours::red(palette()).name()));
        break;
    case Stage::Ready:
        m_repairMessage->setText(QStringLiteral("Repaired. Run the test again to confirm."));
        m_repairMessage->setStyleSheet(
            QStringLiteral("font-size: 12px; font-weight: 600; color: %1;").arg(TextColours::green(palette()).name()));
        break;
    default:
        break;
    }
}
