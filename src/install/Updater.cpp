/*
 * Reads the version of the running install, compares dotted version strings, and keeps a receipt
 * of the last update attempt in the engine folder. The receipt is three newline-separated parts:
 * status, version and detail. writeReceipt produces it, lastAttempt and parseReceipt read it back,
 * and clearReceipt removes it.
 */
#include "install/Updater.h"

#include "install/InstallFolder.h"
#include "support/DurableFile.h"
#include "support/Paths.h"

#include <QDir>
#include <QFile>

namespace Updater {

namespace {

constexpr const char* kReceiptName = "last-update.txt";

// A decimal integer with an optional sign and nothing else; 0 otherwise,
// including when it does not fit in 64 bits.
qint64 pieceValue(const QString& piece) {
    // A lone "+" or "-" leaves no digits and gives 0, so "-" counts the same as "0".
    qsizetype digitsFrom = 0;
    if (piece.startsWith(QLatin1Char('+')) || piece.startsWith(QLatin1Char('-')))
        digitsFrom = 1;
    if (piece.size() == digitsFrom)
        return 0;
    for (qsizetype i = digitsFrom; i < piece.size(); ++i) {
        if (piece[i] < QLatin1Char('0') || piece[i] > QLatin1Char('9'))
            return 0;
    }
    // The digit check still lets through values past 64 bits, such as "99999999999999999999";
    // toLongLong fails on those and they give 0.
    bool ok = false;
    const qint64 value = piece.toLongLong(&ok, 10);
    return ok ? value : 0;
}

} // namespace

QString currentVersion() {
    if (const auto folder = InstallFolder::running()) {
        if (const auto version = InstallFolder::markerVersion(*folder))
            return *version;
    }
    // This is used only when no marker version can be read. An empty build version becomes "0".
    const QString built = QStringLiteral(QUORVANE_VERSION);
    return built.isEmpty() ? QStringLiteral("0") : built;
}

bool isNewer(const QString& a, const QString& b) {
    const QStringList left = a.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    const QStringList right = b.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    // Missing pieces count as 0, so "1.2" against "1.2.0" is not newer. "1.10" against "1.9"
    // compares 10 with 9 and is newer. Empty pieces are skipped, so "1..2" reads as "1.2", and a
    // piece like "2-rc" counts as 0.
    const qsizetype count = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < count; ++i) {
        const qint64 x = i < left.size() ? pieceValue(left[i]) : 0;
        const qint64 y = i < right.size() ? pieceValue(right[i]) : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

QString receiptPath() { return Paths::engineFolder() + QLatin1Char('/') + QLatin1String(kReceiptName); }

std::optional<Receipt> parseReceipt(const QString& text) {
    const QStringList pieces = text.split(QLatin1Char('\n'));
    if (pieces.size() < 2)
        return std::nullopt;
    // Status and version are kept as they are, and only the detail is trimmed. "ok\n1.2\n" gives
    // an empty detail, while text without a newline gives no receipt.
    return Receipt{pieces[0], pieces[1], pieces.mid(2).join(QLatin1Char('\n')).trimmed()};
}

std::optional<Receipt> lastAttempt() {
    QFile file(receiptPath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parseReceipt(QString::fromUtf8(file.readAll()));
}

void writeReceipt(const QString& status, const QString& version, const QString& detail) {
    const QByteArray text = QStringList{status, version, detail}.join(QLatin1Char('\n')).toUtf8();
    // A failed write is only logged, and the caller never learns of it.
    if (const std::optional<WriteFailure> failure = DurableFile::write(receiptPath(), text))
        qWarning("Could not write the update's receipt: %s", qPrintable(failure->describe()));
}

void clearReceipt() { QFile::remove(receiptPath()); }

} // namespace Updater
