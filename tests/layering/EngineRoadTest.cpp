// One road to the engine: every request to an engine port goes through the
// engine's exchange (engine/EngineHttp.cpp), which judges the far end of its
// own connection before it sends. No other file of src/ writes this run's
// engine key, and the only others that open network connections of their own
// reach other hosts and name no engine address.
#include "layering/SourceFiles.h"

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

// A line of code with its comments blanked out; texts in quotes are kept,
// "//" in them too.
QString withoutComments(const QString& line) {
    static const QRegularExpression pieces(QStringLiteral(R"("(?:\\.|[^"\\])*"|'(?:\\.|[^'\\])*'|/\*.*?\*/|//.*)"));
    QString code = line;
    for (QRegularExpressionMatchIterator it = pieces.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch piece = it.next();
        if (!piece.captured().startsWith(QLatin1Char('"')) && !piece.captured().startsWith(QLatin1Char('\'')))
            code.replace(piece.capturedStart(), piece.capturedLength(), QString(piece.capturedLength(), u' '));
    }
    return code;
}

TEST(EngineRoad, EveryRequestToAnEnginePortGoesThroughTheExchange) {
    QStringList openers;
    for (const SourceFile& source : sourceFiles()) {
        const QString& file = source.name;
        // "src/<file>:<line>: <what was found>: " of the first opening and of every engine address.
        QString opens;
        QStringList addresses;
        for (qsizetype index = 0; index < source.lines.size(); ++index) {
            const QString code = withoutComments(source.lines[index]);
            const auto where = [&](const QRegularExpressionMatch& match) {
                return QStringLiteral("src/%1:%2: %3: ").arg(file).arg(index + 1).arg(match.captured());
            };
            if (const QRegularExpressionMatch key = kKey.match(code);
                key.hasMatch() && file != kExchange && !kKeyFiles.contains(file))
                ADD_FAILURE() << where(key).toStdString() << "only the engine's exchange writes this run's key";
            if (const QRegularExpressionMatch open = kOpens.match(code); open.hasMatch() && opens.isEmpty())
                opens = where(open);
            if (const QRegularExpressionMatch address = kEngineAddress.match(code); address.hasMatch())
                addresses << where(address);
        }
        if (opens.isEmpty() || file == kExchange)
            continue;
        openers << file;
        const auto other = std::find_if(std::cbegin(kOtherOpeners), std::cend(kOtherOpeners),
                                        [&](const Opener& opener) { return file == QLatin1String(opener.file); });
        if (other == std::cend(kOtherOpeners)) {
            ADD_FAILURE() << opens.toStdString() << "a connection of its own; requests to the engine go through "
                          << kExchange.toStdString() << ", and a file that reaches another host is listed here";
            continue;
        }
        for (const QString& address : addresses)
            ADD_FAILURE() << address.toStdString() << "this file opens connections to " << other->reaches
                          << ", not to the engine";
    }
    // A file that no longer opens connections leaves the list.
    for (const Opener& opener : kOtherOpeners)
        EXPECT_TRUE(openers.contains(QLatin1String(opener.file))) << opener.file << " opens no connection";
}

} // namespace
