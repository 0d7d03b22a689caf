/*
 * Stages an enciphered set-up shell script in a private temporary folder, finds a uv tool or falls
 * back to a Python interpreter, and runs a set-up program on a worker thread while turning its
 * output into short progress phrases. The script bytes are XORed with a repeating 22-character
 * key, then written to a new 0700 file inside a mkdtemp folder, and discard later removes both the
 * file and the folder. runProcess puts the tool folders ahead of the inherited PATH, copies all
 * merged output to the engine log, and reports each change of progress phrase once.
 */
#include "engine/EngineSetupScript.h"

#include "engine/EnginePackage.h"
#include "engine/EngineTrust.h"
#include "engine/SetupChildren.h"
#include "support/Bundle.h"
#include "support/Paths.h"
#include "support/PrivateFiles.h"
#include "support/WorkerPool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

// The key the build enciphers "engine.dat" with (cmake/EngineArchive.cmake).
constexpr char kKey[] = QUORVANE_SETUP_KEY;
// decipher takes the key position as the byte index modulo this length; sizeof counts the
// terminating zero, hence the minus one.
static_assert(sizeof(kKey) - 1 == 22, "the set-up key is 22 characters");

// Used in both the folder name and the file name; discard removes only a folder whose name starts
// with it.
constexpr auto kScriptPrefix = "qv-setup-";

// Any one of `phrases`, matched against lowercased output, selects `text` as the progress line
// shown.
struct Phrase {
    QStringList phrases;
    const char* text;
};

// Rows are tried top to bottom and the first match wins, so later stages come first: a chunk
// holding both "downloading" and "successfully installed" reports the "almost ready" line.
const QList<Phrase>& phrases() {
    static const QList<Phrase> table = {
        {{QStringLiteral("successfully installed"), QStringLiteral("verifying")}, "Quorvaneing\u2026 almost ready"},
        {{QStringLiteral("installing collected"), QStringLiteral("building wheel"),
          QStringLiteral("preparing metadata")},
         "Quorvaneing\u2026 putting it together"},
        {{QStringLiteral("downloading"), QStringLiteral("collecting"), QStringLiteral("fetching"),
          QStringLiteral("resolved")},
         "Quorvaneing\u2026 gathering the pieces"},
        {{QStringLiteral("creating virtual environment"), QStringLiteral("creating venv"),
          QStringLiteral("using cpython")},
         "Quorvaneing\u2026 making room"},
    };
    return table;
}

// A folder with its execute bit set does not count, because isFile is required as well.
bool executable(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

namespace EngineSetupScript {

// The order sets precedence: the bundle's own bin folder, then the user's .local/bin, then the two
// shared prefixes.
QStringList toolPaths() {
    QStringList folders;
    const QString resources = Bundle::resourceFolder();
    if (!resources.isEmpty())
        folders.append(resources + QStringLiteral("/bin"));
    folders << Paths::home() + QStringLiteral("/.local/bin") << QStringLiteral("/opt/homebrew/bin")
            << QStringLiteral("/usr/local/bin");
    return folders;
}

// The first folder holding an executable uv wins; only when none does is `python` returned, and
// only if it is executable itself, else nothing.
std::optional<QString> locateUv(const QStringList& folders, const QString& python) {
    for (const QString& folder : folders) {
        const QString uv = folder + QStringLiteral("/uv");
        if (executable(uv))
            return uv;
    }
    if (executable(python))
        return python;
    return std::nullopt;
}

std::optional<QString> locateUv() { return locateUv(toolPaths(), QLatin1String(kSystemPython)); }

// Byte i is XORed with key byte i % 22, so byte 22 uses key byte 0 again; the same call enciphers
// and deciphers, and empty input gives empty output.
QByteArray decipher(const QByteArray& data) {
    QByteArray out(data.size(), Qt::Uninitialized);
    constexpr qsizetype keyLength = sizeof(kKey) - 1;
    for (qsizetype i = 0; i < data.size(); ++i)
        out[i] = char(data.at(i) ^ kKey[i % keyLength]);
    return out;
}

std::optional<QString> stagedSetupScript(const QString& resource) {
    QFile source(resource);
    if (resource.isEmpty() || !source.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray script = decipher(source.readAll());
    // mkdtemp makes the folder 0700; the file is 0700 from its creation.
    QByteArray folder = QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + QLatin1String(kScriptPrefix)
                                          + QStringLiteral("XXXXXX"));
    // mkdtemp rewrites the XXXXXX in place, which is why a mutable byte array is passed; on
    // failure nothing is staged.
    if (!mkdtemp(folder.data()))
        return std::nullopt;
    const QString path = QFile::decodeName(folder) + QLatin1Char('/') + QLatin1String(kScriptPrefix)
                         + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".sh");
    // O_EXCL refuses a file that already exists at the path, and O_CLOEXEC keeps the descriptor
    // out of any child started later.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
    bool written = fd >= 0;
    // Loops over partial writes; a write returning zero or -1 ends the loop as a failure. An empty
    // script skips the loop and yields an empty file.
    for (qsizetype done = 0; written && done < script.size();) {
        const ssize_t n = ::write(fd, script.constData() + done, size_t(script.size() - done));
        written = n > 0;
        done += n > 0 ? n : 0;
    }
    if (fd >= 0)
        ::close(fd);
    if (!written) {
        // Removes both the partial file and the folder made above.
        discard(path);
        return std::nullopt;
    }
    return path;
}

std::optional<QString> stagedSetupScript() {
    return stagedSetupScript(Bundle::resource(QLatin1String(kScriptResource)));
}

void discard(const QString& script) {
    // rmdir removes only an empty folder, and the prefix check keeps a script lying outside a
    // staging folder from having its parent removed.
    QFile::remove(script);
    const QFileInfo folder(QFileInfo(script).absolutePath());
    if (folder.fileName().startsWith(QLatin1String(kScriptPrefix)))
        QDir().rmdir(folder.absoluteFilePath());
}

std::optional<QString> friendlyStage(const QString& chunk) {
    const QString lower = chunk.toLower();
    for (const Phrase& row : phrases()) {
        for (const QString& phrase : row.phrases) {
            if (lower.contains(phrase))
                return QString::fromUtf8(row.text);
        }
    }
    return std::nullopt;
}

// Tool folders come before the inherited PATH; with no PATH in the environment, kFallbackPath
// takes its place.
QStringList searchPath(const std::optional<QString>& path) {
    QStringList parts = toolPaths();
    parts.append(path.value_or(QLatin1String(kFallbackPath)));
    return parts;
}

QFuture<bool> runProcess(const QString& program, const QStringList& arguments, std::function<void(QString)> onDetail,
                         std::chrono::milliseconds deadline) {
    // Everything is captured by value because the lambda runs on a pool thread after the caller
    // has returned.
    return WorkerPool::run([program, arguments, onDetail = std::move(onDetail), deadline] {
        QProcessEnvironment environment =
            EngineTrust::environment(QProcessEnvironment::systemEnvironment(), EngineTrust::bundledList());
        const std::optional<QString> path = environment.contains(QStringLiteral("PATH"))
                                                ? std::optional(environment.value(QStringLiteral("PATH")))
                                                : std::nullopt;
        environment.insert(QStringLiteral("PATH"), searchPath(path).join(QLatin1Char(':')));
        QFile log(EnginePackage::logFile());
        // A log that cannot be opened does not stop the run; the output is then simply not kept.
        const bool logging = PrivateFiles::open(log, QIODevice::WriteOnly | QIODevice::Truncate);

        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        if (!SetupChildren::start(process, program, arguments, deadline))
            return false;
        QString lastDetail;
        // Each chunk goes to the log before decoding. Every chunk gets a fresh decoder, so one
        // that ends in the middle of a UTF-8 character counts as an error and gives no phrase.
        const auto take = [&] {
            const QByteArray chunk = process.readAllStandardOutput();
            if (chunk.isEmpty())
                return;
            if (logging)
                log.write(chunk);
            QStringDecoder decoder(QStringDecoder::Utf8);
            const QString text = decoder.decode(chunk);
            if (decoder.hasError())
                return;
            // Only a change is reported: ten chunks in a row that all say "downloading" call
            // onDetail once.
            if (const auto detail = friendlyStage(text); detail && *detail != lastDetail) {
                lastDetail = *detail;
                onDetail(*detail);
            }
        };
        // False means the deadline passed or the program is ending; ending() tells the two apart
        // for the log message.
        if (!SetupChildren::waitFor(process, deadline, take)) {
            if (logging && SetupChildren::ending())
                log.write("\n[quorvane] the program quit, and the set-up script was ended\n");
            else if (logging)
                log.write(QStringLiteral("\n[quorvane] the set-up script did not finish within %1 s and was ended\n")
                              .arg(std::chrono::duration_cast<std::chrono::seconds>(deadline).count())
                              .toUtf8());
            return false;
        }
        // Picks up output that arrived after the last read made while waiting.
        take();
        log.close();
        // A crash or any nonzero exit code reports failure.
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    });
}

} // namespace EngineSetupScript
