#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

QString TScriptedDialogs::InputBox(const QString& sCaption, const QString& sPrompt, const QString& sDefault)
{
    lsInputPrompts << sCaption << sPrompt;
    if (dqAnswers.empty())
        return sDefault;
    const std::optional<QString> o = dqAnswers.front();
    dqAnswers.pop_front();
    return o.value_or(sDefault);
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
