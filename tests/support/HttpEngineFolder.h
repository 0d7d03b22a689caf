#pragma once

#include "engine/MlxServer.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>

// An engine folder whose interpreter, whatever it is asked to run, serves
// HTTP on the speech server's port: it answers the readiness probe and knows
// nothing of any word list, as a freshly started server does. The engine
// folder of the program while the object lasts.
class HttpEngineFolder {
public:
    HttpEngineFolder() {
        const QString python = folder.file(QStringLiteral("mlx-venv/bin/python"));
        QDir().mkpath(folder.file(QStringLiteral("mlx-venv/bin")));
        QFile script(python);
        made = script.open(QIODevice::WriteOnly)
               && script.write("#!/bin/sh\nexec /usr/bin/python3 -m http.server --bind 127.0.0.1 "
                               + QByteArray::number(MlxServer::port) + " >/dev/null 2>&1\n")
                      > 0
               && script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        qputenv("QV_ENGINE_ROOT", QFile::encodeName(folder.path()));
    }
    ~HttpEngineFolder() { qunsetenv("QV_ENGINE_ROOT"); }
    HttpEngineFolder(const HttpEngineFolder&) = delete;
    HttpEngineFolder& operator=(const HttpEngineFolder&) = delete;

    TempFolder folder;
    bool made = false;
};
