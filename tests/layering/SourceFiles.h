#pragma once

#include <QDirIterator>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// The C++ files of src/, read whole for the tests that hold the house's rules
// over the sources.
struct SourceFile {
    // From src/, e.g. "engine/EngineHttp.cpp".
    QString name;
    // Its lines in order, each with its line end.
    QStringList lines;
};

inline QString sourceRoot() { return QStringLiteral(QUORVANE_TEST_SOURCE "/../src/"); }

// Every .h and .cpp file below src/; one that cannot be read is a failure.
inline QList<SourceFile> sourceFiles() {
    const QString src = sourceRoot();
    QList<SourceFile> files;
    QDirIterator it(src, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile text(path);
        if (!text.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << path.toStdString() << " cannot be read";
            continue;
        }
        SourceFile file{path.mid(src.size()), {}};
        while (!text.atEnd())
            file.lines << QString::fromUtf8(text.readLine());
        files << file;
    }
    EXPECT_GT(files.size(), 100) << "the sources were not found at " << src.toStdString();
    return files;
}
