#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

std::optional<QString> TScriptedDialogs::InputBox(const QString& sCaption, const QString& sPrompt,
                                                  const QString& sDefault)
{
    lsInputPrompts << sCaption << sPrompt;
    if (dqAnswers.empty())
        return sDefault;
    const std::optional<QString> o = dqAnswers.front();
    dqAnswers.pop_front();
    return o;
}

TTempWorkDir::TTempWorkDir() : m_sPrevious(QDir::currentPath())
{
    if (!m_dir.isValid() || !QDir::setCurrent(m_dir.path()))
        throw std::runtime_error("cannot make a temporary working folder");
}

TTempWorkDir::~TTempWorkDir()
{
    QDir::setCurrent(m_sPrevious);
}

std::string ReadFileBytes(const QString& sPath)
{
    QFile f(sPath);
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

std::string sDevicePageWithDataLine(const std::string& sDataLine)
{
    std::string s;
    for (int i = 1; i <= 7; ++i)
        s += "<p>line " + std::to_string(i) + "</p>\r\n";
    return s + "hhhhsttthhhhstttb\r\n" + sDataLine + "\r\n</html>\r\n";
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
        i = j + 2;
    }
    return ls;
}
