/*
 * Gives tests their surroundings and their data. Two guard objects change process-wide state, the
 * current folder and TZ, and restore the old value when destroyed, so nested ones must end in
 * reverse order. The free functions build or take apart file contents, pages and answers. A
 * missing build folder setting or a failed program copy throws std::runtime_error.
 */
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <ctime>
#include <stdexcept>

TTempWorkDir::TTempWorkDir() : m_sPrevious(QDir::currentPath())
{
    if (!m_dir.isValid() || !QDir::setCurrent(m_dir.path()))
        throw std::runtime_error("cannot make a temporary working folder");
}

TTempWorkDir::~TTempWorkDir()
{
    // Must leave the folder first: m_dir removes it from disk once this body has ended.
    QDir::setCurrent(m_sPrevious);
}

TTimeZone::TTimeZone(const char* sZone)
{
    // Copied, since setenv may invalidate the pointer; an unset TZ stays nullopt, distinct from an
    // empty one.
    if (const char* s = std::getenv("TZ"))
        m_osOld = s;
    ::setenv("TZ", sZone, 1);
    ::tzset();
}

TTimeZone::~TTimeZone()
{
    if (m_osOld)
        ::setenv("TZ", m_osOld->c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

std::string ReadFileBytes(const QString& sPath)
{
    QFile f(sPath);
    // A file that cannot be opened reads the same as an empty one.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().toStdString();
}

void WriteFileBytes(const QString& sPath, const std::string& sBytes)
{
    QFile f(sPath);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + sPath.toStdString());
    f.write(sBytes.data(), qint64(sBytes.size()));
}

std::string sCrLf(const std::vector<std::string>& ls)
{
    std::string s;
    for (const std::string& sLine : ls)
        s += sLine + "\r\n";
    return s;
}

QStringList QLines(const std::vector<std::string>& ls)
{
    QStringList q;
    for (const std::string& s : ls)
        q << QString::fromLatin1(s.data(), qsizetype(s.size()));
    return q;
}

std::string sDevicePageWithDataLine(const std::string& sDataLine, const std::string& sBreak)
{
    std::string s;
    for (const char* sLine : {"<html>", "<head><title>Device</title></head>", "<body>", "<h1>Readings</h1>",
                              "<p>Channels 0 to 4</p>", "<!-- layout below -->", "<pre>"})
        s += sLine + sBreak;
    return s + "hhhhsttthhhhstttb" + sBreak + sDataLine + sBreak + "</pre></body></html>" + sBreak;
}

std::string sHttp10Answer(const std::string& sBody, bool boWithLength)
{
    std::string s = "HTTP/1.0 200 OK\r\n";
    // Without the length, only the closing of the connection marks the body's end.
    if (boWithLength)
        s += "Content-Length: " + std::to_string(sBody.size()) + "\r\n";
    return s + "\r\n" + sBody;
}

std::vector<std::string> lsDataLogRecords(const std::string& sLog)
{
    std::vector<std::string> ls;
    for (std::size_t i = 0; i < sLog.size();) {
        std::size_t j = sLog.find("\r\n", i);
        if (j == std::string::npos)
            j = sLog.size();
        std::string s = sLog.substr(i, j - i);
        if (s.find(",0,255,") != std::string::npos) // <time>,<device>,255,...
            ls.push_back(std::move(s));
        // Skips CR LF. An unterminated last line has j at the size, so i passes it and the loop
        // ends: "ab" gives j = 2, i = 4.
        i = j + 2;
    }
    return ls;
}

std::vector<std::string> lsRunHeadingLines()
{
    return {"=== Defined data types:", "(The sourcecode has a stalled start to doing better headings)"};
}

QString sBuildDir()
{
    const QString s = qEnvironmentVariable("GX512_BUILD_DIR");
    if (s.isEmpty())
        throw std::runtime_error("GX512_BUILD_DIR is not set");
    return s;
}

QString sCopyProgramTo(const QString& sFolder)
{
    const QString sCopy = QDir(sFolder).filePath(QStringLiteral("GX512"));
    // QFile::copy does not overwrite, so a second copy into the same folder throws.
    if (!QFile::copy(QDir(sBuildDir()).filePath(QStringLiteral("GX512")), sCopy))
        throw std::runtime_error("cannot copy the GX512 program");
    QFile::setPermissions(sCopy, QFile::permissions(sCopy) | QFile::ExeOwner | QFile::ReadOwner);
    return sCopy;
}
