/*
 * Turns a title and body into a note page, checks the stored folder name, and files the note on a
 * worker thread. It also offers a non-blocking dialog for choosing that folder. create() reads the
 * "notesFolder" setting and passes it through folder(). A name that cannot be used gives an
 * already-finished failed future, and no page is built. Otherwise the HTML is built on the calling
 * thread and only app->create runs on the pool. chooseFolder() writes the same setting without
 * checking it; the check happens when a note is next created.
 */
#include "cleanup/NotesWriter.h"

#include "platform/Platform.h"
#include "platform/Wording.h"
#include "support/Defaults.h"
#include "support/WorkerPool.h"

#include <QInputDialog>
#include <QLineEdit>

namespace NotesWriter {

namespace {

bool isSpaceOrTab(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

// Unlike QString::trimmed, this leaves line breaks and other whitespace in place. So " a\n" keeps
// its newline, and folder() then refuses it.
QString trimSpacesAndTabs(const QString& text) {
    qsizetype start = 0, end = text.size();
    while (start < end && isSpaceOrTab(text.at(start)))
        ++start;
    while (end > start && isSpaceOrTab(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// The line breaks a body is split at.
bool isNewline(QChar c) {
    // Line feed through carriage return, next line, and the Unicode line and paragraph separators.
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// "&" is replaced first. Otherwise the "&" in the "&lt;" and "&gt;" written afterwards would be
// escaped a second time.
QString escaped(QString text) {
    text.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    text.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    text.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return text;
}

} // namespace

QString html(const QString& title, const QString& body) {
    QString out = QStringLiteral("<h1>") + escaped(title) + QStringLiteral("</h1>");
    qsizetype start = 0;
    // i runs up to body.size() inclusive, so the last line is emitted even without a trailing
    // break. "\r\n" counts as two breaks, and the empty line between them is dropped as blank. For
    // example, "a\r\n\r\nb" gives <div>a</div><div>b</div>. Kept lines are escaped but not
    // trimmed.
    for (qsizetype i = 0; i <= body.size(); ++i) {
        if (i < body.size() && !isNewline(body.at(i)))
            continue;
        const QString line = body.mid(start, i - start);
        if (!trimSpacesAndTabs(line).isEmpty())
            out += QStringLiteral("<div>") + escaped(line) + QStringLiteral("</div>");
        start = i + 1;
    }
    return out;
}

std::optional<QString> folder(const QString& stored) {
    const QString name = trimSpacesAndTabs(stored);
    // The comparison is made after trimming, so " .. " is refused too. An empty name passes and is
    // returned as an empty string.
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return std::nullopt;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control
            || c.category() == QChar::Other_Format || isNewline(c))
            return std::nullopt;
    }
    return name;
}

QFuture<Result> create(std::shared_ptr<NotesApp> app, const Defaults& defaults, const QString& title,
                       const QString& body) {
    const QString stored = defaults.stringOr(kFolderKey, QString());
    const std::optional<QString> target = folder(stored);
    if (!target) {
        return QtFuture::makeReadyFuture(
            Result{NotesApp::Outcome::Failed,
                   QStringLiteral("\u201c%1\u201d cannot be used as a Notes folder.").arg(trimSpacesAndTabs(stored))});
    }
    const QString page = html(title, body);
    // The lambda owns its copy of the shared pointer, which keeps the notes app alive until the
    // worker has finished create.
    return WorkerPool::run(
        [app = std::move(app), title, page, name = *target] { return app->create(title, page, name); });
}

QFuture<Result> create(const QString& title, const QString& body) {
    std::shared_ptr<NotesApp> app = Platform::current().notesApp;
    // With no notes app on this platform, the future is already finished with a failure.
    if (!app)
        return QtFuture::makeReadyFuture(Result{NotesApp::Outcome::Failed, QStringLiteral("Notes is not available.")});
    return create(std::move(app), Defaults::shared(), title, body);
}

void openAutomationSettings(NotesApp& app) { app.showNotesFolder(); }

void chooseFolder(Defaults& defaults, QWidget* parent, std::function<void()> done) {
    auto* dialog = new QInputDialog(parent);
    // The dialog deletes itself on close, so no owner has to free it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QCoreApplication::translate("NotesWriter", "Which folder in Notes?"));
    dialog->setLabelText(Wording::of(QCoreApplication::translate(
        "NotesWriter", "Notes from your iPhone will be filed here. It is created if it does not exist. Leave this "
                       "empty to use whatever folder Notes uses by default.")));
    dialog->setOkButtonText(QCoreApplication::translate("NotesWriter", "Save"));
    dialog->setCancelButtonText(QCoreApplication::translate("NotesWriter", "Cancel"));
    dialog->setTextValue(defaults.stringOr(kFolderKey, QString()));
    if (auto* field = dialog->findChild<QLineEdit*>())
        field->setPlaceholderText(QStringLiteral("Notes"));
    // textValueSelected fires only when the dialog is accepted, so Cancel stores nothing. defaults
    // is captured by reference and must outlive the dialog. The name is stored trimmed but not
    // checked, so create() rejects a bad name later.
    QObject::connect(dialog, &QInputDialog::textValueSelected, dialog, [&defaults, done](const QString& text) {
        defaults.set(kFolderKey, trimSpacesAndTabs(text));
        if (done)
            done();
    });
    dialog->open();
}

} // namespace NotesWriter
