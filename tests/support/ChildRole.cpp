/*
 * Keeps a process-wide table of named roles and lets a test program run itself again as a child in
 * one of them. add() fills the table while the test files' constants are initialised; start()
 * launches the program with QV_TEST_CHILD_ROLE set to the role's name, and in the child
 * runRequested() finds that role, runs it and returns its code, or 2 for an unknown name.
 */
#include "support/ChildRole.h"

#include <QCoreApplication>
#include <QHash>

#include <cstdio>

namespace ChildRole {

namespace {

constexpr const char* kVariable = "QV_TEST_CHILD_ROLE";

// A function-local static exists at its first use, so add() calls from any test file's constants
// find it, whatever the order of static initialisation.
QHash<QString, Body>& roles() {
    static QHash<QString, Body> all;
    return all;
}

} // namespace

// A second role of the same name replaces the first.
bool add(const QString& name, Body body) {
    roles().insert(name, std::move(body));
    return true;
}

std::optional<int> runRequested() {
    const QString name = qEnvironmentVariable(kVariable);
    if (name.isEmpty())
        return std::nullopt;
    const auto role = roles().constFind(name);
    if (role == roles().constEnd()) {
        std::fprintf(stderr, "no child role named %s\n", qPrintable(name));
        return 2;
    }
    return (*role)();
}

void start(QProcess& child, const QString& name, const QProcessEnvironment& environment, const QString& program) {
    QProcessEnvironment combined = QProcessEnvironment::systemEnvironment();
    combined.insert(environment);
    combined.insert(QString::fromLatin1(kVariable), name);
    child.setProcessEnvironment(combined);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(program.isEmpty() ? QCoreApplication::applicationFilePath() : program, {});
}

} // namespace ChildRole
