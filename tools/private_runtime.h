#pragma once
// A Qt program that finds no XDG_RUNTIME_DIR falls back to a runtime folder
// shared under the temp folder ("runtime-<user>") and leaves it there. Our
// tools and test programs keep nothing in one: when none is set, the program,
// and whatever it starts, get a private one under the temp folder (0700, as
// QTemporaryDir makes it), removed with this object. Made ahead of the
// application object, outliving it.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <optional>

class PrivateRuntimeFolder {
public:
    // `program`: argv[0], which names the folder after the program.
    explicit PrivateRuntimeFolder(const char *program)
    {
        if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
            return;
        m_dir.emplace(QDir::tempPath() + QLatin1Char('/') + QFileInfo(QFile::decodeName(program)).fileName()
                      + QStringLiteral("-runtime-XXXXXX"));
        if (m_dir->isValid())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir->path()));
    }
    PrivateRuntimeFolder(const PrivateRuntimeFolder &) = delete;
    PrivateRuntimeFolder &operator=(const PrivateRuntimeFolder &) = delete;

private:
    std::optional<QTemporaryDir> m_dir;
};
