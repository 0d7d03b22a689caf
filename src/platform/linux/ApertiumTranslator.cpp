/*
 * Translates text on this machine by running the Apertium command-line program with one
 * language-pair mode, and reports which pairs are installed, which a listed distribution package
 * would provide, and the apt-get command to add or remove one. Language codes from callers and
 * from mode file names are both folded to one base code, so a request matches modes named with
 * two- or three-letter codes alike. Installed modes are read afresh from the data folder's modes
 * directory on each query unless a snapshot is taken, and a filesystem watcher reports changes
 * there once they settle. Each translation runs one child process on a worker under a deadline,
 * feeding the text on standard input and reading standard output.
 */
#include "platform/linux/ApertiumTranslator.h"
#include "support/WorkerPool.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <signal.h>
#include <unistd.h>

namespace {

// Apertium names languages by ISO 639-3 codes (older pairs by two-letter
// ones); the rest of the program uses BCP 47 base codes. Macrolanguages that
// Apertium treats as one language are folded into one code here.
QString normalizedLanguage(const QString& code) {
    // Keys are lower case; a code not found here is returned as it came in, so two-letter codes
    // such as "es" pass through unchanged.
    static const QHash<QString, QString> codes = {
        {QStringLiteral("afr"), QStringLiteral("af")}, {QStringLiteral("ara"), QStringLiteral("ar")},
        {QStringLiteral("arg"), QStringLiteral("an")}, {QStringLiteral("bel"), QStringLiteral("be")},
        {QStringLiteral("bre"), QStringLiteral("br")}, {QStringLiteral("bul"), QStringLiteral("bg")},
        {QStringLiteral("cat"), QStringLiteral("ca")}, {QStringLiteral("ces"), QStringLiteral("cs")},
        {QStringLiteral("cym"), QStringLiteral("cy")}, {QStringLiteral("dan"), QStringLiteral("da")},
        {QStringLiteral("deu"), QStringLiteral("de")}, {QStringLiteral("ell"), QStringLiteral("el")},
        {QStringLiteral("eng"), QStringLiteral("en")}, {QStringLiteral("epo"), QStringLiteral("eo")},
        {QStringLiteral("est"), QStringLiteral("et")}, {QStringLiteral("eus"), QStringLiteral("eu")},
        {QStringLiteral("fin"), QStringLiteral("fi")}, {QStringLiteral("fra"), QStringLiteral("fr")},
        {QStringLiteral("gle"), QStringLiteral("ga")}, {QStringLiteral("glg"), QStringLiteral("gl")},
        {QStringLiteral("hbs"), QStringLiteral("sh")}, {QStringLiteral("hrv"), QStringLiteral("sh")},
        {QStringLiteral("srp"), QStringLiteral("sh")}, {QStringLiteral("bos"), QStringLiteral("sh")},
        {QStringLiteral("hr"), QStringLiteral("sh")},  {QStringLiteral("sr"), QStringLiteral("sh")},
        {QStringLiteral("bs"), QStringLiteral("sh")},  {QStringLiteral("heb"), QStringLiteral("he")},
        {QStringLiteral("iw"), QStringLiteral("he")},  {QStringLiteral("hin"), QStringLiteral("hi")},
        {QStringLiteral("ind"), QStringLiteral("id")}, {QStringLiteral("in"), QStringLiteral("id")},
        {QStringLiteral("isl"), QStringLiteral("is")}, {QStringLiteral("ita"), QStringLiteral("it")},
        {QStringLiteral("jpn"), QStringLiteral("ja")}, {QStringLiteral("kaz"), QStringLiteral("kk")},
        {QStringLiteral("kor"), QStringLiteral("ko")}, {QStringLiteral("lav"), QStringLiteral("lv")},
        {QStringLiteral("lit"), QStringLiteral("lt")}, {QStringLiteral("mkd"), QStringLiteral("mk")},
        {QStringLiteral("msa"), QStringLiteral("ms")}, {QStringLiteral("zlm"), QStringLiteral("ms")},
        {QStringLiteral("nld"), QStringLiteral("nl")}, {QStringLiteral("nno"), QStringLiteral("nn")},
        {QStringLiteral("nob"), QStringLiteral("nb")}, {QStringLiteral("nor"), QStringLiteral("nb")},
        {QStringLiteral("no"), QStringLiteral("nb")},  {QStringLiteral("oci"), QStringLiteral("oc")},
        {QStringLiteral("pol"), QStringLiteral("pl")}, {QStringLiteral("por"), QStringLiteral("pt")},
        {QStringLiteral("ron"), QStringLiteral("ro")}, {QStringLiteral("rus"), QStringLiteral("ru")},
        {QStringLiteral("slv"), QStringLiteral("sl")}, {QStringLiteral("spa"), QStringLiteral("es")},
        {QStringLiteral("srd"), QStringLiteral("sc")}, {QStringLiteral("swe"), QStringLiteral("sv")},
        {QStringLiteral("tat"), QStringLiteral("tt")}, {QStringLiteral("tha"), QStringLiteral("th")},
        {QStringLiteral("tur"), QStringLiteral("tr")}, {QStringLiteral("ukr"), QStringLiteral("uk")},
        {QStringLiteral("urd"), QStringLiteral("ur")}, {QStringLiteral("vie"), QStringLiteral("vi")},
        {QStringLiteral("zho"), QStringLiteral("zh")},
    };
    // Keeps only the part before the first hyphen, skipping empty parts, and lower-cases it:
    // "pt-BR" gives "pt", "SPA" gives "spa", and "-eng" gives "eng".
    const QString base = code.section(QLatin1Char('-'), 0, 0, QString::SectionSkipEmpty).toLower();
    // For example "spa" becomes "es" and "hrv" becomes "sh"; an empty code stays empty.
    return codes.value(base, base);
}

// The pairs the language-pair packages of Debian 12 install: mode name and
// the package that holds it.
struct DebianPair {
    QString mode;
    QString package;
};

// Both directions of a pair usually name the same package, so "spa-eng" and "eng-spa" both lead to
// "apertium-eng-spa".
const QList<DebianPair>& debianPairs() {
    static const QList<DebianPair> pairs = {
        {QStringLiteral("afr-nld"), QStringLiteral("apertium-afr-nld")},
        {QStringLiteral("arg-cat"), QStringLiteral("apertium-arg-cat")},
        {QStringLiteral("cat-arg"), QStringLiteral("apertium-arg-cat")},
        {QStringLiteral("bel-rus"), QStringLiteral("apertium-bel-rus")},
        {QStringLiteral("rus-bel"), QStringLiteral("apertium-bel-rus")},
        {QStringLiteral("br-fr"), QStringLiteral("apertium-br-fr")},
        {QStringLiteral("cat-ita"), QStringLiteral("apertium-cat-ita")},
        {QStringLiteral("ita-cat"), QStringLiteral("apertium-cat-ita")},
        {QStringLiteral("cat-srd"), QStringLiteral("apertium-cat-srd")},
        {QStringLiteral("srd-cat"), QStringLiteral("apertium-cat-srd")},
        {QStringLiteral("dan-nob"), QStringLiteral("apertium-dan-nor")},
        {QStringLiteral("nob-dan"), QStringLiteral("apertium-dan-nor")},
        {QStringLiteral("dan-nno"), QStringLiteral("apertium-dan-nor")},
        {QStringLiteral("nno-dan"), QStringLiteral("apertium-dan-nor")},
        {QStringLiteral("en-gl"), QStringLiteral("apertium-en-gl")},
        {QStringLiteral("gl-en"), QStringLiteral("apertium-en-gl")},
        {QStringLiteral("eng-cat"), QStringLiteral("apertium-eng-cat")},
        {QStringLiteral("cat-eng"), QStringLiteral("apertium-eng-cat")},
        {QStringLiteral("eng-spa"), QStringLiteral("apertium-eng-spa")},
        {QStringLiteral("spa-eng"), QStringLiteral("apertium-eng-spa")},
        {QStringLiteral("ca-eo"), QStringLiteral("apertium-eo-ca")},
        {QStringLiteral("en-eo"), QStringLiteral("apertium-eo-en")},
        {QStringLiteral("es-eo"), QStringLiteral("apertium-eo-es")},
        {QStringLiteral("fr-eo"), QStringLiteral("apertium-eo-fr")},
        {QStringLiteral("es-gl"), QStringLiteral("apertium-es-gl")},
        {QStringLiteral("gl-es"), QStringLiteral("apertium-es-gl")},
        {QStringLiteral("es-pt"), QStringLiteral("apertium-es-pt")},
        {QStringLiteral("pt-es"), QStringLiteral("apertium-es-pt")},
        {QStringLiteral("es-ro"), QStringLiteral("apertium-es-ro")},
        {QStringLiteral("ro-es"), QStringLiteral("apertium-es-ro")},
        {QStringLiteral("eu-en"), QStringLiteral("apertium-eu-en")},
        {QStringLiteral("eu-es"), QStringLiteral("apertium-eu-es")},
        {QStringLiteral("fr-es"), QStringLiteral("apertium-fr-es")},
        {QStringLiteral("es-fr"), QStringLiteral("apertium-fr-es")},
        {QStringLiteral("fra-cat"), QStringLiteral("apertium-fra-cat")},
        {QStringLiteral("cat-fra"), QStringLiteral("apertium-fra-cat")},
        {QStringLiteral("fra-frp"), QStringLiteral("apertium-fra-frp")},
        {QStringLiteral("frp-fra"), QStringLiteral("apertium-fra-frp")},
        {QStringLiteral("hbs-eng"), QStringLiteral("apertium-hbs-eng")},
        {QStringLiteral("hbs-mkd"), QStringLiteral("apertium-hbs-mkd")},
        {QStringLiteral("mkd-hbs"), QStringLiteral("apertium-hbs-mkd")},
        {QStringLiteral("hbs-slv"), QStringLiteral("apertium-hbs-slv")},
        {QStringLiteral("slv-hbs"), QStringLiteral("apertium-hbs-slv")},
        {QStringLiteral("ind-zlm"), QStringLiteral("apertium-ind-zlm")},
        {QStringLiteral("zlm-ind"), QStringLiteral("apertium-ind-zlm")},
        {QStringLiteral("isl-eng"), QStringLiteral("apertium-isl-eng")},
        {QStringLiteral("isl-swe"), QStringLiteral("apertium-isl-swe")},
        {QStringLiteral("swe-isl"), QStringLiteral("apertium-isl-swe")},
        {QStringLiteral("mkd-bul"), QStringLiteral("apertium-mkd-bul")},
        {QStringLiteral("mkd-eng"), QStringLiteral("apertium-mkd-eng")},
        {QStringLiteral("nno-nob"), QStringLiteral("apertium-nno-nob")},
        {QStringLiteral("nob-nno"), QStringLiteral("apertium-nno-nob")},
        {QStringLiteral("oc-ca"), QStringLiteral("apertium-oc-ca")},
        {QStringLiteral("ca-oc"), QStringLiteral("apertium-oc-ca")},
        {QStringLiteral("oc-es"), QStringLiteral("apertium-oc-es")},
        {QStringLiteral("es-oc"), QStringLiteral("apertium-oc-es")},
        {QStringLiteral("oci-fra"), QStringLiteral("apertium-oci-fra")},
        {QStringLiteral("fra-oci"), QStringLiteral("apertium-oci-fra")},
        {QStringLiteral("pol-szl"), QStringLiteral("apertium-pol-szl")},
        {QStringLiteral("szl-pol"), QStringLiteral("apertium-pol-szl")},
        {QStringLiteral("por-cat"), QStringLiteral("apertium-por-cat")},
        {QStringLiteral("cat-por"), QStringLiteral("apertium-por-cat")},
        {QStringLiteral("pt-gl"), QStringLiteral("apertium-pt-gl")},
        {QStringLiteral("gl-pt"), QStringLiteral("apertium-pt-gl")},
        {QStringLiteral("rus-ukr"), QStringLiteral("apertium-rus-ukr")},
        {QStringLiteral("ukr-rus"), QStringLiteral("apertium-rus-ukr")},
        {QStringLiteral("spa-arg"), QStringLiteral("apertium-spa-arg")},
        {QStringLiteral("arg-spa"), QStringLiteral("apertium-spa-arg")},
        {QStringLiteral("spa-ast"), QStringLiteral("apertium-spa-ast")},
        {QStringLiteral("spa-cat"), QStringLiteral("apertium-spa-cat")},
        {QStringLiteral("cat-spa"), QStringLiteral("apertium-spa-cat")},
        {QStringLiteral("spa-ita"), QStringLiteral("apertium-spa-ita")},
        {QStringLiteral("ita-spa"), QStringLiteral("apertium-spa-ita")},
        {QStringLiteral("srd-ita"), QStringLiteral("apertium-srd-ita")},
        {QStringLiteral("ita-srd"), QStringLiteral("apertium-srd-ita")},
        {QStringLiteral("swe-dan"), QStringLiteral("apertium-swe-dan")},
        {QStringLiteral("dan-swe"), QStringLiteral("apertium-swe-dan")},
        {QStringLiteral("swe-nob"), QStringLiteral("apertium-swe-nor")},
        {QStringLiteral("nob-swe"), QStringLiteral("apertium-swe-nor")},
        {QStringLiteral("urd-hin"), QStringLiteral("apertium-urd-hin")},
        {QStringLiteral("hin-urd"), QStringLiteral("apertium-urd-hin")},
    };
    return pairs;
}

// The mode names alone, in the same order, built once so modeFor can search them like an installed
// list.
const QStringList& debianModes() {
    static const QStringList modes = [] {
        QStringList names;
        for (const DebianPair& pair : debianPairs())
            names.append(pair.mode);
        return names;
    }();
    return modes;
}

// A mode name taken apart: "spa-eng_US" translates es into en, US variant.
struct Mode {
    QString name;
    QString source;
    QString target;
    QString variant;
};

// Returns none unless the name has exactly one hyphen and each side begins with two or three
// lower-case ASCII letters before any underscore, so "a-b-c", "SPA-eng" and "spanish-eng" are all
// rejected.
std::optional<Mode> parseMode(const QString& name) {
    const QStringList sides = name.split(QLatin1Char('-'));
    if (sides.size() != 2)
        return std::nullopt;
    const auto language = [](const QString& side) { return side.section(QLatin1Char('_'), 0, 0); };
    const auto plausible = [](const QString& code) {
        if (code.size() < 2 || code.size() > 3)
            return false;
        return std::all_of(code.begin(), code.end(), [](QChar c) { return c >= u'a' && c <= u'z'; });
    };
    const QString source = language(sides[0]);
    const QString target = language(sides[1]);
    if (!plausible(source) || !plausible(target))
        return std::nullopt;
    // The variant is everything after the first underscore of the target side ("eng_US_x" gives
    // "US_x") and is empty without one; any variant on the source side is dropped.
    return Mode{name, normalizedLanguage(source), normalizedLanguage(target), sides[1].section(QLatin1Char('_'), 1)};
}

// The mode that translates `source` into `target`: the one whose variant names
// the target's region ("en-US" picks "spa-eng_US"), else the plain one, else any.
std::optional<QString> modeFor(const QStringList& modeNames, const QString& source, const QString& target) {
    const QString from = normalizedLanguage(source);
    const QString to = normalizedLanguage(target);
    // The region is the second hyphen-separated part of the caller's target: "en-US" gives "US",
    // and "en" gives an empty region that no variant can match.
    const QString region = target.section(QLatin1Char('-'), 1, 1, QString::SectionSkipEmpty);
    std::optional<QString> plain;
    std::optional<QString> any;
    // Scans in list order, so among several plain or several matching modes the first one wins;
    // installedModes supplies them sorted by name.
    for (const QString& name : modeNames) {
        const std::optional<Mode> mode = parseMode(name);
        if (!mode || mode->source != from || mode->target != to)
            continue;
        // A variant equal to the region, ignoring case, ends the search at once: with "spa-eng_GB"
        // and "spa-eng" installed, target "en-GB" picks the first, "en-US" the second.
        if (!region.isEmpty() && mode->variant.compare(region, Qt::CaseInsensitive) == 0)
            return mode->name;
        if (mode->variant.isEmpty() && !plain)
            plain = mode->name;
        if (!any)
            any = mode->name;
    }
    // With only "spa-eng_GB" installed, target "en" still gets it as the fallback; none when no
    // mode has both languages.
    return plain ? plain : any;
}

// Apertium's English analyser knows the names of days and months only
// capitalised, and a transcript is often all lower case: "next tuesday" would
// come out untranslated. Names that are also common words ("may", "march")
// are left alone.
QString withCapitalisedCalendarNames(const QString& text) {
    // The pattern is case-sensitive and matches whole lower-case words only, so "Monday", "MONDAY"
    // and "mondays" are left as they are.
    static const QRegularExpression names(
        QStringLiteral("\\b(monday|tuesday|wednesday|thursday|friday|saturday|sunday|january|february|april|june|"
                       "july|september|october|november|december)\\b"),
        QRegularExpression::UseUnicodePropertiesOption);
    QString result = text;
    QRegularExpressionMatchIterator matches = names.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // Only the first letter is raised, and the result has the same length as the input, so
        // positions found in `text` stay valid in `result`.
        result[match.capturedStart()] = result.at(match.capturedStart()).toUpper();
    }
    return result;
}

// Returns none when the program cannot start, does not finish within `timeout`, crashes or exits
// non-zero; otherwise its whole standard output.
std::optional<QString> runApertium(const QString& program, const QString& dataFolder, const QString& mode,
                                   const QString& text, std::chrono::milliseconds timeout) {
    // One deadline covers both the start and the run, so the total wait stays near `timeout`.
    QDeadlineTimer deadline(timeout);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Forces a UTF-8 locale on the pipeline, matching the UTF-8 encoding used for the text written
    // to it and for its output.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(environment);
    // Its own process group, so that a time-out ends the whole pipeline the
    // apertium script starts, not only the script.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    // The data folder and mode are passed as arguments; the text itself goes through standard
    // input.
    process.start(program, {QStringLiteral("-u"), QStringLiteral("-d"), dataFolder, mode});
    if (!process.waitForStarted(int(deadline.remainingTime())))
        return std::nullopt;
    process.write(text.toUtf8());
    process.closeWriteChannel();
    // Waits for what remains of the shared deadline, but never less than 1 ms.
    if (!process.waitForFinished(int(std::max<qint64>(deadline.remainingTime(), 1)))) {
        // A negative id signals the whole process group, which setpgid made equal to the child's
        // own id.
        if (const qint64 pid = process.processId(); pid > 0)
            ::kill(-pid_t(pid), SIGKILL);
        process.kill();
        // Reaps the killed child, waiting up to one second, before the QProcess object goes away.
        process.waitForFinished(1000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

// An APERTIUM_DATADIR that is set but empty counts as unset and gives the fixed default folder.
QString ApertiumTranslator::standardDataFolder() {
    const QString configured = qEnvironmentVariable("APERTIUM_DATADIR");
    return configured.isEmpty() ? QStringLiteral("/usr/share/apertium") : configured;
}

// Nothing is checked here; a wrong program or folder shows only in isAvailable, status or a failed
// translation.
ApertiumTranslator::ApertiumTranslator(QString program, QString dataFolder, std::chrono::milliseconds timeout)
    : m_program(std::move(program)), m_dataFolder(std::move(dataFolder)), m_timeout(timeout) {}

ApertiumTranslator::~ApertiumTranslator() = default;

// Lists "*.mode" files sorted by name and keeps the base names parseMode accepts ("spa-eng.mode"
// gives "spa-eng"); a missing folder yields an empty list.
QStringList ApertiumTranslator::installedModes() const {
    QStringList modes;
    const QDir folder(m_dataFolder + QStringLiteral("/modes"));
    for (const QFileInfo& file : folder.entryInfoList({QStringLiteral("*.mode")}, QDir::Files, QDir::Name)) {
        if (parseMode(file.completeBaseName()))
            modes.append(file.completeBaseName());
    }
    return modes;
}

bool ApertiumTranslator::isAvailable() {
    // An absolute path must name an executable file; a bare name is searched for on PATH.
    const bool programFound = QFileInfo(m_program).isAbsolute() ? QFileInfo(m_program).isExecutable()
                                                                : !QStandardPaths::findExecutable(m_program).isEmpty();
    // Available only when the program exists and at least one mode is installed.
    return programFound && !installedModes().isEmpty();
}

namespace {

// Installed wins over Supported: a pair is Supported only when no installed mode covers it but a
// listed package does.
OnDeviceTranslator::PairStatus statusAmong(const QStringList& installed, const QString& source, const QString& target) {
    if (modeFor(installed, source, target))
        return OnDeviceTranslator::PairStatus::Installed;
    if (modeFor(debianModes(), source, target))
        return OnDeviceTranslator::PairStatus::Supported;
    return OnDeviceTranslator::PairStatus::Unsupported;
}

// Holds one reading of the installed modes, so many status queries share a single directory
// listing; pairs installed later are not seen by it.
class ModeSnapshot : public OnDeviceTranslator::PairSnapshot {
public:
    explicit ModeSnapshot(QStringList installed) : m_installed(std::move(installed)) {}
    OnDeviceTranslator::PairStatus status(const QString& source, const QString& target) const override {
        return statusAmong(m_installed, source, target);
    }

private:
    QStringList m_installed;
};

} // namespace

// Lists the modes folder again on every call.
OnDeviceTranslator::PairStatus ApertiumTranslator::status(const QString& source, const QString& target) {
    return statusAmong(installedModes(), source, target);
}

std::unique_ptr<OnDeviceTranslator::PairSnapshot> ApertiumTranslator::snapshot() {
    return std::make_unique<ModeSnapshot>(installedModes());
}

// A mode is first chosen among the listed ones, then its package is looked up by exact mode name.
std::optional<QString> ApertiumTranslator::packageFor(const QString& source, const QString& target) {
    const std::optional<QString> mode = modeFor(debianModes(), source, target);
    if (!mode)
        return std::nullopt;
    for (const DebianPair& pair : debianPairs())
        if (pair.mode == *mode)
            return pair.package;
    return std::nullopt;
}

// Only for a pair that is not installed but that a listed package provides; the result is a
// command line for the user, not something run here.
std::optional<QString> ApertiumTranslator::installCommand(const QString& source, const QString& target) {
    if (status(source, target) != PairStatus::Supported)
        return std::nullopt;
    const std::optional<QString> package = packageFor(source, target);
    if (!package)
        return std::nullopt;
    return QStringLiteral("sudo apt-get install ") + *package;
}

// Only for an installed pair; none when no listed package covers it, as for a mode installed from
// elsewhere.
std::optional<QString> ApertiumTranslator::removeCommand(const QString& source, const QString& target) {
    if (status(source, target) != PairStatus::Installed)
        return std::nullopt;
    const std::optional<QString> package = packageFor(source, target);
    if (!package)
        return std::nullopt;
    return QStringLiteral("sudo apt-get remove ") + *package;
}

// Each call replaces the callback; the watcher and timer are made on the first call only and live
// as long as the translator.
void ApertiumTranslator::watchInstalledPairs(std::function<void()> changed) {
    m_changed = std::move(changed);
    if (!m_watcher) {
        m_watcher = std::make_unique<QFileSystemWatcher>();
        m_settle = std::make_unique<QTimer>();
        m_settle->setSingleShot(true);
        m_settle->setInterval(kSettleTime);
        // The callback runs from the timer, on the thread that created it, and only if a callback
        // is set.
        QObject::connect(m_settle.get(), &QTimer::timeout, m_settle.get(), [this] {
            if (m_changed)
                m_changed();
        });
        // A package writes several files; one call once they have settled.
        QObject::connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, m_watcher.get(), [this] {
            // Re-adds the folders on each change, since the modes folder may have just been
            // created, and restarts the single-shot timer so a burst of changes gives one call,
            // kSettleTime after the last.
            watchFolders();
            m_settle->start();
        });
    }
    watchFolders();
}

// Watches each of the two folders that exists; the contains check keeps repeated calls from adding
// a path twice.
void ApertiumTranslator::watchFolders() {
    // The modes folder appears with the first pair; its parent tells us when.
    for (const QString& path : {m_dataFolder, m_dataFolder + QStringLiteral("/modes")})
        if (QFileInfo(path).isDir() && !m_watcher->directories().contains(path))
            m_watcher->addPath(path);
}

QFuture<std::optional<QString>> ApertiumTranslator::translate(const QString& text, const QString& source,
                                                              const QString& target) {
    // The mode is picked on the calling thread from the modes installed at this moment; with none,
    // the future is ready at once, holds none, and no process is started.
    const std::optional<QString> mode = modeFor(installedModes(), source, target);
    if (!mode)
        return QtFuture::makeReadyFuture(std::optional<QString>());
    // Calendar names are capitalised only when the source language folds to "en".
    const QString input = normalizedLanguage(source) == QLatin1String("en") ? withCapitalisedCalendarNames(text) : text;
    // The job captures its own copies of the program, folder, mode, text and timeout, so it does
    // not reach back into the translator while it runs.
    return WorkerPool::run([program = m_program, dataFolder = m_dataFolder, mode = *mode, text = input,
                            timeout = m_timeout] { return runApertium(program, dataFolder, mode, text, timeout); });
}
