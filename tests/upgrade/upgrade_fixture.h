#pragma once
// A program folder with an installed version, an upgrade site on 127.0.0.1
// that serves release folders from disk, key pairs made and releases signed
// with the maker's tool (scripts/release-sign), and a stand-in for the
// service menu: its text box, its three check boxes, questions answered from
// a list and an end of the program that is only counted.
#include "upgrade_unit.h"

#include "imealtor_unit.h"
#include "secrets.h"
#include "support/loopbackhttpserver.h"
#include "support/virtualdisplay.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace upgradetest {

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// Runs a program to its end; its output when it failed.
inline void runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    ASSERT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    ASSERT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
}

inline QString signingTool()
{
    return QStringLiteral(RELEASE_SIGN_TOOL);
}

// Release files of one version: the second line of the notes carries the
// version from its eighth character on.
struct Release {
    QByteArray news;
    QByteArray program;
    QByteArray ini;

    static Release of(const QByteArray &version)
    {
        return {"Novinky terminálu iMealtor\nVerze: " + version + "\n- opravy\n",
                QByteArray("\x7f" "ELF\x02\x01\x00 program ", 16) + version,
                "[Server]\nServerADR=http://server/" + version + "\n"};
    }
};

// Every file of a folder (not its subfolders): name -> bytes and mode.
struct FileState {
    QByteArray bytes;
    QFileDevice::Permissions mode;
    bool operator==(const FileState &o) const { return bytes == o.bytes && mode == o.mode; }
};
inline void PrintTo(const FileState &s, std::ostream *os)
{
    *os << "mode " << std::oct << int(s.mode) << std::dec << ", " << s.bytes.size() << " bytes \""
        << s.bytes.left(40).toStdString() << "\"";
}

// The mode bits of the file itself (Qt adds the reading user's own).
inline QFileDevice::Permissions fileMode(const QFileInfo &info)
{
    const QFileDevice::Permissions user =
        QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    return info.permissions() & ~user;
}
inline std::map<QString, FileState> folderState(const QString &folder)
{
    std::map<QString, FileState> out;
    for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        out[info.fileName()] = {readFile(info.filePath()), fileMode(info)};
    return out;
}

inline constexpr QFileDevice::Permissions Mode755 = QFileDevice::ReadOwner | QFileDevice::WriteOwner
    | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
    | QFileDevice::ExeOther;
inline constexpr QFileDevice::Permissions Mode644 =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
inline constexpr QFileDevice::Permissions Mode600 = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
inline constexpr QFileDevice::Permissions Mode700 =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Public throughout, so that tables of cases can arrange what they need.
class UpgradeTest : public ::testing::Test {
public:
    // Key pairs "maker" and "other", made once with the maker's tool.
    static void SetUpTestSuite()
    {
        s_keys = new QTemporaryDir;
        for (const char *name : {"maker", "other"})
            runTool(signingTool(), {QStringLiteral("keygen"), keyPath(name), publicKeyPath(name)});
        // The downloads go straight to the loopback site.
        s_proxy = qgetenv("http_proxy");
        qunsetenv("http_proxy");
    }
    static void TearDownTestSuite()
    {
        delete s_keys;
        s_keys = nullptr;
        if (!s_proxy.isEmpty())
            qputenv("http_proxy", s_proxy);
    }
    static QString keyPath(const char *name)
    {
        return s_keys->path() + QLatin1Char('/') + QLatin1String(name) + ".pem";
    }
    static QString publicKeyPath(const char *name)
    {
        return s_keys->path() + QLatin1Char('/') + QLatin1String(name) + ".pub.pem";
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(server.listening());
        appDir = m_root.path() + QStringLiteral("/app/");
        siteDir = m_root.path() + QStringLiteral("/site/");
        QDir().mkpath(appDir);
        QDir().mkpath(siteDir);
        imealtor_unit::resetForTest(appDir);

        const std::string root = siteDir.toStdString();
        server.setResponder([root](const testsupport::RecordedRequest &request) {
            return fileReply(root, request.requestLine);
        });
        secrets::TerminalSecrets s;
        s.UpgradeSite = QString::fromStdString(server.url("/"));
        s.UpgradeKey = publicKeyPath("maker");
        secrets::setTerminalSecrets(s);

        install(Release::of("1.05"));
        writeFile(appDir + "BackUp/iMealtor", "earlier backup");

        for (QCheckBox *box : {&pingAddress, &pingHost, &getOrd})
            box->setChecked(true);
        menu.MemoCMD = &memo;
        menu.CheckBoxPingAddress = &pingAddress;
        menu.CheckBoxPingHost = &pingHost;
        menu.CheckBoxgetOrd = &getOrd;
        menu.ask = [this](const upgrade_unit::Question &q) {
            questions.push_back(q);
            const bool answer = answers.empty() || answers.front();
            if (!answers.empty())
                answers.erase(answers.begin());
            if (onQuestion)
                onQuestion(q);
            return answer;
        };
        menu.endProgram = [this] { ++ended; };
        menu.appDir = appDir;
    }
    void TearDown() override
    {
        upgrade_unit::resetForTest();
        imealtor_unit::resetForTest();
    }

    void install(const Release &r)
    {
        writeFile(appDir + "iMealtor", r.program);
        writeFile(appDir + "iMealtor.ini", r.ini);
        writeFile(appDir + "iMealtor_News.txt", r.news);
        QFile::setPermissions(appDir + "iMealtor", Mode700);
        QFile::setPermissions(appDir + "iMealtor.ini", Mode600);
        QFile::setPermissions(appDir + "iMealtor_News.txt", Mode600);
    }

    // Puts the release into the site's folder and signs it for `label`.
    void publish(const QString &folder, const Release &r, const QString &label, const char *key = "maker")
    {
        const QString dir = siteDir + folder + QLatin1Char('/');
        writeFile(dir + "iMealtor_News.txt", r.news);
        writeFile(dir + "iMealtor", r.program);
        writeFile(dir + "iMealtor.ini", r.ini);
        runTool(signingTool(), {QStringLiteral("sign"), keyPath(key), dir, label});
    }

    // The three installed files.
    std::map<QString, FileState> installedFiles() const
    {
        std::map<QString, FileState> out = folderState(appDir);
        std::erase_if(out, [](const auto &entry) {
            return entry.first != "iMealtor" && entry.first != "iMealtor.ini" && entry.first != "iMealtor_News.txt";
        });
        return out;
    }

    // Every file of the program folder but the log: the installation and
    // anything an upgrade might leave beside it.
    std::map<QString, FileState> programFolder() const
    {
        std::map<QString, FileState> out = folderState(appDir);
        out.erase("terminal.log");
        return out;
    }

    QStringList memoLines() const { return memo.toPlainText().split(QLatin1Char('\n')); }

    // The messages of terminal.log without their time stamps.
    QStringList logMessages() const { return testsupport::logMessages(appDir + "terminal.log"); }

    // Paths the site was asked for, in order.
    QStringList requestedPaths() const
    {
        QStringList out;
        for (const auto &r : server.requests())
            out << QString::fromStdString(r.requestLine).section(QLatin1Char(' '), 1, 1);
        return out;
    }

    testsupport::LoopbackHttpServer server;
    QString appDir;
    QString siteDir;
    QPlainTextEdit memo;
    QCheckBox pingAddress, pingHost, getOrd;
    upgrade_unit::UpgradeMenu menu;
    std::vector<upgrade_unit::Question> questions;
    std::vector<bool> answers;  // in the order asked; every further question is answered OK or Yes
    std::function<void(const upgrade_unit::Question &)> onQuestion;
    int ended = 0;

private:
    // A file of the site by its path, or 404.
    static std::string fileReply(const std::string &root, const std::string &requestLine)
    {
        const size_t start = requestLine.find(' ') + 1;
        const std::string path = requestLine.substr(start, requestLine.find(' ', start) - start);
        std::ifstream in(root + path, std::ios::binary);
        if (path.find("..") != std::string::npos || !in)
            return testsupport::LoopbackHttpServer::httpReply("not found", 404);
        std::ostringstream body;
        body << in.rdbuf();
        return testsupport::LoopbackHttpServer::httpReply(body.str());
    }

    QTemporaryDir m_root;
    inline static QTemporaryDir *s_keys = nullptr;
    inline static QByteArray s_proxy;
};

} // namespace upgradetest
