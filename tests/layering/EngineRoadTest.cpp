// One road to the engine: every request to an engine port goes through the
// engine's exchange (engine/EngineHttp.cpp), which judges the far end of its
// own connection before it sends. No other file of src/ writes this run's
// engine key, and the only others that open network connections of their own
// reach other hosts and name no engine address.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const QString kExchange = QStringLiteral("engine/EngineHttp.cpp");
// Where the key is made and handed to launched servers.
const QStringList kKeyFiles = {QStringLiteral("engine/EngineKey.h"), QStringLiteral("engine/EngineKey.cpp")};
// The files besides the exchange that open connections, and to where.
struct Opener {
    const char* file;
    const char* reaches;
};
constexpr Opener kOtherOpeners[] = {
    {"engine/ModelDownloader.h", "the model host"},
    {"engine/ModelDownloader.cpp", "the model host"},
    {"install/UpdateCheck.h", "the update host"},
    {"install/UpdateCheck.cpp", "the update host"},
    {"install/UpdateDownload.cpp", "the update host"},
    {"install/UpdateRequests.h", "the update host"},
    {"install/UpdateRequests.cpp", "the update host"},
    {"app/ProgramRoot.h", "the update host (it holds the update check's network manager)"},
};

// A connection opened by other means than the exchange.
const QRegularExpression kOpens(QStringLiteral(
    R"(\b(QNetworkAccessManager|QNetworkReply|QTcpSocket|QSslSocket|connectToHost)\b|(?<![\w:])::connect\s*\()"));
// The key's value or header used, rather than handed to a launched server's environment.
const QRegularExpression kKey(QStringLiteral(R"(\bEngineKey\s*::\s*(?!withKey\b|kVariable\b)\w+|)"
                                             R"(\bnamespace\s+EngineKey\b|=\s*EngineKey\s*;|X-Quorvane-Key)"),
                              QRegularExpression::CaseInsensitiveOption);
// An engine port or the address of one.
const QRegularExpression kEngineAddress(
    QStringLiteral(R"(\b5006[12]\b|\bbaseURL\s*\(|\bbaseUrl\s*\(|\bllmBaseURL\b|\bMlxServer\s*::\s*port\b)"));

// `text` with its comments blanked out, line breaks kept.
QString withoutComments(QString text) {
    static const QRegularExpression comment(QStringLiteral(R"(//[^\n]*|/\*[\s\S]*?\*/)"));
    QRegularExpressionMatchIterator it = comment.globalMatch(text);
    QList<QRegularExpressionMatch> matches;
    while (it.hasNext())
        matches.append(it.next());
    for (auto match = matches.crbegin(); match != matches.crend(); ++match) {
        QString blank = match->captured();
        for (QChar& character : blank) {
            if (character != QLatin1Char('\n'))
                character = QLatin1Char(' ');
        }
        text.replace(match->capturedStart(), match->capturedLength(), blank);
    }
    return text;
}

// "src/<file>:<line>: <what>" for every match of `pattern` in `code`.
QStringList findings(const QString& file, const QString& code, const QRegularExpression& pattern) {
    QStringList found;
    QRegularExpressionMatchIterator it = pattern.globalMatch(code);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype line = code.left(match.capturedStart()).count(QLatin1Char('\n')) + 1;
        found << QStringLiteral("src/%1:%2: %3").arg(file).arg(line).arg(match.captured());
    }
    return found;
}

TEST(EngineRoad, EveryRequestToAnEnginePortGoesThroughTheExchange) {
    const QString src = QStringLiteral(QUORVANE_TEST_SOURCE "/../src/");
    QStringList openers;
    int files = 0;
    QDirIterator it(src, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString file = path.mid(src.size());
        QFile text(path);
        ASSERT_TRUE(text.open(QIODevice::ReadOnly)) << path.toStdString();
        ++files;
        const QString code = withoutComments(QString::fromUtf8(text.readAll()));
        if (file != kExchange && !kKeyFiles.contains(file)) {
            for (const QString& found : findings(file, code, kKey))
                ADD_FAILURE() << found.toStdString() << ": only the engine's exchange writes this run's key";
        }
        const QStringList opens = findings(file, code, kOpens);
        if (opens.isEmpty() || file == kExchange)
            continue;
        openers << file;
        const auto other = std::find_if(std::cbegin(kOtherOpeners), std::cend(kOtherOpeners),
                                        [&](const Opener& opener) { return file == QLatin1String(opener.file); });
        if (other == std::cend(kOtherOpeners)) {
            ADD_FAILURE() << opens.constFirst().toStdString()
                          << ": a connection of its own; requests to the engine go through " << kExchange.toStdString()
                          << ", and a file that reaches another host is listed in this test";
            continue;
        }
        for (const QString& found : findings(file, code, kEngineAddress))
            ADD_FAILURE() << found.toStdString() << ": this file opens connections to " << other->reaches
                          << ", not to the engine";
    }
    EXPECT_GT(files, 100) << "the sources were not found at " << src.toStdString();
    // A file that no longer opens connections leaves the list.
    for (const Opener& opener : kOtherOpeners)
        EXPECT_TRUE(openers.contains(QLatin1String(opener.file))) << opener.file << " opens no connection";
}

} // namespace
